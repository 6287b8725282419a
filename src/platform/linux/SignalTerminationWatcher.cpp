#include "platform/linux/SignalTerminationWatcher.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

int signalPipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the destructor to end the reader thread; never sent by a signal handler.
constexpr unsigned char kStopReader = 0;

void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void setHandlers(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
}

void closePipe() {
    for (int& fd : signalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

}  // namespace

std::unique_ptr<TerminationWatcher> TerminationWatcher::create(ArrivalHook onArrival) {
    auto watcher = std::make_unique<SignalTerminationWatcher>(std::move(onArrival));
    if (!watcher->isWatching()) {
        return nullptr;
    }
    return watcher;
}

SignalTerminationWatcher::SignalTerminationWatcher(ArrivalHook onArrival)
    : m_onArrival(std::move(onArrival)) {
    // Blocking reads on the reader's end; the handler's end never blocks.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    const int flags = ::fcntl(signalPipe[1], F_GETFL);
    if (flags < 0 || ::fcntl(signalPipe[1], F_SETFL, flags | O_NONBLOCK) != 0) {
        closePipe();
        return;
    }
    m_reader = std::thread([this] { readSignals(); });
    setHandlers(onSignal);
}

SignalTerminationWatcher::~SignalTerminationWatcher() {
    setHandlers(SIG_DFL);
    if (m_reader.joinable()) {
        const unsigned char stop = kStopReader;
        if (::write(signalPipe[1], &stop, 1) == 1) {
            m_reader.join();
        } else {
            // The reader cannot be told to end; it holds nothing but the pipe.
            m_reader.detach();
        }
    }
    closePipe();
}

void SignalTerminationWatcher::readSignals() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(signalPipe[0], &byte, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || byte == kStopReader) {
            return;
        }
        if (m_onArrival) {
            m_onArrival();
        }
        // The destructor joins this thread first, so the watcher outlives the post; a post still
        // queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this] { emit terminationRequested(); }, Qt::QueuedConnection);
    }
}
