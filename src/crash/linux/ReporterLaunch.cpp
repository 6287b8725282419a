#include "CrashState.h"
#include "RawIo.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace crashlinux {
namespace {

void reportFailure(int error) {
    char line[64] = "CreateProcess failed (";
    char number[24];
    formatDecimal(number, sizeof number, error);
    appendText(line, sizeof line, number);
    appendText(line, sizeof line, ").\n");
    writeError(line);
}

[[noreturn]] void execReporter(char* const* argv, int errorPipe) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
    }
    // Only the standard streams go to the reporter, not the crashed client's sockets and files.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != errorPipe) {
            ::close(fd);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, environ);
    const int error = errno;
    writeAll(errorPipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

void launchReporter(char* const* argv) {
    // The pipe closes by itself when execve succeeds; otherwise it carries the reason.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        reportFailure(errno);
        return;
    }
    // A raw clone rather than fork(): no fork handlers run in a process that has crashed.
    const long child = ::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::close(errorPipe[0]);
        execReporter(argv, errorPipe[1]);
    }
    const int cloneError = errno;
    ::close(errorPipe[1]);
    if (child < 0) {
        ::close(errorPipe[0]);
        reportFailure(cloneError);
        return;
    }
    int execError = 0;
    if (readSome(errorPipe[0], &execError, sizeof execError) == sizeof execError) {
        reportFailure(execError);
    }
    ::close(errorPipe[0]);
    // The reporter outlives the helper and is adopted by init: it runs detached.
}

}  // namespace crashlinux
