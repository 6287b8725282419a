#pragma once

#include <sys/types.h>
#include <vector>

// Extra processes that do nothing (sleep(1)), to give the machine a realistic process count;
// all are killed and reaped on destruction.
class SleepingProcesses {
public:
    // Starts count processes; fewer when the system refuses more (see started()).
    explicit SleepingProcesses(int count);
    ~SleepingProcesses();

    SleepingProcesses(const SleepingProcesses&) = delete;
    SleepingProcesses& operator=(const SleepingProcesses&) = delete;

    int started() const { return static_cast<int>(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// Processes now listed in /proc.
int countProcesses();
