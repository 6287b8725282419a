#pragma once

#include <QtGlobal>

// Blocks until the process with this id has ended or timeoutMs has passed. True when it has
// ended (or never existed); false on time-out.
bool waitForProcessExit(qint64 pid, int timeoutMs);
