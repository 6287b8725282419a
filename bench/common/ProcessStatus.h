#pragma once

#include <QtGlobal>

// A value in KiB from /proc/<pid>/status, such as "VmRSS:" (resident memory) or "VmHWM:" (its
// peak); pid 0 reads this process. -1 when the process or the line is not there.
qint64 processStatusKiB(qint64 pid, const char* key);
