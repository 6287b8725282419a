#include "platform/ProcessExitWait.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool pollUntilGone(pid_t pid, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::kill(pid, 0) == 0 || errno == EPERM) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

bool waitForProcessExit(qint64 pid, int timeoutMs) {
    if (pid <= 0) {
        return true;
    }
#ifdef SYS_pidfd_open
    // A pidfd cannot be fooled by a new process that reuses the id after the old one ended.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        ::close(fd);
        return ready > 0;
    }
    if (errno == ESRCH) {
        return true;
    }
#endif
    return pollUntilGone(static_cast<pid_t>(pid), timeoutMs);
}
