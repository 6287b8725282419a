#pragma once

#include "crash/MinidumpFormat.h"

#include <sys/types.h>

namespace crashlinux {

// Stops a thread of the crashed process with ptrace and reads its registers; false when it is
// gone or cannot be traced.
bool captureThread(pid_t tid, minidump::ContextAmd64& context);
// Lets a captured thread run on.
void releaseThread(pid_t tid);

}  // namespace crashlinux
