#pragma once

#include "browser/QueryCallback.h"
#include "commands/CommandReply.h"

// Answers a page query the way its command ended; a command that gives no answer releases the
// query at once, so the bridge keeps nothing for it.
void deliverReply(const CommandReply& reply, const QueryCallbackPtr& callback);
