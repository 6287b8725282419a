#pragma once

#include <sys/types.h>
#include <QString>

// The client's own process, found by the program file it runs (each private application
// directory has its own copy), and what /proc says about it.
namespace ClientProcess {

// The id of the process running exactly this program file; 0 when there is none.
pid_t find(const QString& executable);
// VmRSS in KiB; -1 when the process is gone.
qint64 residentKiB(pid_t pid);
// SIGKILL; false when the signal could not be sent.
bool killHard(pid_t pid);

}  // namespace ClientProcess
