// A small program that installs the crash handler and then crashes on purpose, for the tests and
// the benchmark: crash_victim DUMP_DIR REPORTER MODE [IDLE_THREADS] [STAMP_FILE]
//   MODE null-on-thread: a second thread writes through a null pointer
//        abort:          the main thread calls abort()
//        wait:           prints "ready" and waits to be killed from outside
//        overflow:       the main thread recurses until its stack is exhausted
// With CRASH_VICTIM_PREVIOUS_HANDLER=1 a SIGSEGV handler of the program's own is there before the
// crash handler; it prints "previous handler" and exits with 42.
// IDLE_THREADS more threads wait on a condition meanwhile; STAMP_FILE receives the monotonic
// clock in nanoseconds just before the crash.
#include "crash/CrashHandler.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int* volatile g_target = nullptr;
volatile int g_depthLimit = 1 << 30;
std::mutex g_mutex;
std::condition_variable g_never;
std::condition_variable g_parked;
int g_waiting = 0;

void writeStamp(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(qint64{now.tv_sec} * 1000000000 + now.tv_nsec));
    }
}

// The sanitized build would report the null store instead of letting it fault.
__attribute__((noinline, no_sanitize("null"))) void crashOnWorkerThread() {
    *g_target = 42;
}

__attribute__((noinline)) void abortOnMainThread() {
    std::abort();
}

__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < g_depthLimit ? recurse(depth + 1) + frame[0] : 0;
}

void previousHandler(int) {
    const char text[] = "previous handler\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(42);
}

void idle() {
    std::unique_lock<std::mutex> lock(g_mutex);
    ++g_waiting;
    g_parked.notify_all();
    g_never.wait(lock, [] { return false; });
}

// Every idle thread is inside idle(), so a signal from outside finds each thread in a known place.
void waitUntilParked(int count) {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_parked.wait(lock, [count] { return g_waiting == count; });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: crash_victim DUMP_DIR REPORTER MODE [IDLE_THREADS] [STAMP]\n");
        return 2;
    }
    if (qEnvironmentVariableIntValue("CRASH_VICTIM_PREVIOUS_HANDLER") == 1) {
        std::signal(SIGSEGV, previousHandler);
    }
    if (!installCrashHandler(args.at(1)) || !setReporter(args.at(2))) {
        return 3;
    }
    const int idleThreads = args.size() > 4 ? args.at(4).toInt() : 0;
    const QString stamp = args.size() > 5 ? args.at(5) : QString();
    std::vector<std::thread> threads;
    for (int i = 0; i < idleThreads; ++i) {
        threads.emplace_back(idle);
    }
    const QString mode = args.at(3);
    if (mode == QLatin1String("null-on-thread")) {
        writeStamp(stamp);
        std::thread([] { crashOnWorkerThread(); }).join();
    } else if (mode == QLatin1String("abort")) {
        writeStamp(stamp);
        abortOnMainThread();
    } else if (mode == QLatin1String("overflow")) {
        writeStamp(stamp);
        return recurse(0);
    } else if (mode == QLatin1String("wait")) {
        waitUntilParked(idleThreads);
        std::printf("ready\n");
        std::fflush(stdout);
        idle();
    }
    return 4;
}
