/*
 * Spawns "sleep 3600" children found through PATH and keeps their pids, then kills and reaps them
 * all on destruction; countProcesses counts /proc entries whose name begins with a digit.
 */
#include "SleepingProcesses.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cctype>
#include <csignal>

extern char** environ;

SleepingProcesses::SleepingProcesses(int count) {
    char program[] = "sleep";
    char duration[] = "3600";
    char* arguments[] = {program, duration, nullptr};
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        // The first refused spawn ends the loop, so started() can be below count.
        if (::posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ) != 0) {
            break;
        }
        m_pids.push_back(pid);
    }
}

SleepingProcesses::~SleepingProcesses() {
    for (pid_t pid : m_pids) {
        ::kill(pid, SIGKILL);
    }
    // Every child is signalled before any wait, so the waits do not each hold back the next kill.
    for (pid_t pid : m_pids) {
        ::waitpid(pid, nullptr, 0);
    }
}

int countProcesses() {
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            ++count;
        }
    }
    ::closedir(proc);
    return count;
}
