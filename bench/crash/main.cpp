// The client's start-up time with and without the crash handler, measured alternately in one
// run, and the time from a crash to the end of the process (the dump written by then) for a
// program with several threads. Built with the project, run by scripts/bench.
#include "ClientAppDir.h"
#include "RunningClient.h"
#include "SampleStats.h"
#include "crash/CrashHandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Bound on one run of the crashing program; a run that takes longer is treated as leaving no dump.
constexpr int kTimeoutMs = 60000;

// Read from CLOCK_MONOTONIC so the end of the process can be subtracted from the number in the
// stamp file; that difference only means something if the stamp holds a value of the same clock.
qint64 monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Milliseconds from start to a page that answers; negative when the client did not come up.
double startupMilliseconds(bool withHandler) {
    // The variable is set or cleared only around building the ClientAppDir and removed again right
    // after, so every call leaves it unset.
    if (withHandler) {
        qunsetenv("ZELK_NO_CRASH_HANDLER");
    } else {
        qputenv("ZELK_NO_CRASH_HANDLER", "1");
    }
    ClientAppDir::Options options;
    options.simConfigFile = QStringLiteral(DC_SIM_SHIPPED_CONFIG);
    auto dir = std::make_unique<ClientAppDir>(QStringLiteral(ZELK_EXECUTABLE),
                                              QStringLiteral(DC_LIBRARY_PATH),
                                              QStringLiteral(DCSIM_PATH), options);
    qunsetenv("ZELK_NO_CRASH_HANDLER");
    if (!dir->isValid()) {
        std::fprintf(stderr, "bench_crash: %s\n", qPrintable(dir->errorString()));
        return -1;
    }
    RunningClient client(std::move(dir));
    // The timer spans client.start alone, so the figure covers whatever start waits for; stopping
    // the client afterwards is not timed.
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!client.start(&error)) {
        std::fprintf(stderr, "bench_crash: %s\n", qPrintable(error));
        return -1;
    }
    // Nanoseconds to milliseconds: 1234500000 ns gives 1234.5 ms.
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    client.stop();
    return elapsed;
}

// milliseconds stays -1 unless a run crashed and left exactly one dump; bytes is then that dump's
// size.
struct DumpTiming {
    double milliseconds = -1;
    qint64 bytes = 0;
};

// From the moment before the crash to the end of the process, which waits for its dump.
DumpTiming dumpMilliseconds(const QString& folder, int threads) {
    DumpTiming timing;
    const QString dumps = folder + QStringLiteral("/dumps");
    // Emptying the dumps folder on every run lets the single-file check below tell this run's dump
    // from earlier ones.
    QDir(dumps).removeRecursively();
    QDir().mkpath(dumps);
    const QString stamp = folder + QStringLiteral("/stamp");
    QProcess victim;
    // The dumps folder, a reporter program, a mode name, the thread count and the stamp path are
    // passed as the crashing program's arguments.
    victim.start(QStringLiteral(CRASH_VICTIM),
                 {dumps, QStringLiteral("/bin/true"), QStringLiteral("null-on-thread"),
                  QString::number(threads), stamp});
    if (!victim.waitForFinished(kTimeoutMs)) {
        return timing;
    }
    // Taken right after waitForFinished returns, so the figure also holds the delay until the exit
    // is noticed here.
    const qint64 ended = monotonicNanoseconds();
    QFile file(stamp);
    // Only a crash exit counts; a normal exit or an unreadable stamp leaves milliseconds at -1.
    if (victim.exitStatus() != QProcess::CrashExit || !file.open(QIODevice::ReadOnly)) {
        return timing;
    }
    const qint64 crashed = file.readAll().toLongLong();
    const QStringList files = QDir(dumps).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    // A stamp that does not parse gives 0 and fails crashed > 0, as do zero or several dump files.
    if (files.size() != 1 || crashed <= 0) {
        return timing;
    }
    timing.milliseconds = static_cast<double>(ended - crashed) / 1e6;
    timing.bytes = QFileInfo(dumps + QLatin1Char('/') + files.first()).size();
    return timing;
}

QJsonObject summary(const SampleStats& stats) {
    return {{"median", stats.median},
            {"p99", stats.p99},
            {"min", stats.min},
            {"max", stats.max},
            {"count", stats.count}};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption startsOption(
        QStringLiteral("starts"),
        QStringLiteral("Client starts of each kind (default 5, 0 skips)."), QStringLiteral("n"),
        QStringLiteral("5"));
    const QCommandLineOption crashesOption(QStringLiteral("crashes"),
                                           QStringLiteral("Dumps written (default 20)."),
                                           QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("Idle threads of the crashing program (default 16)."), QStringLiteral("n"),
        QStringLiteral("16"));
    options.addOptions({startsOption, crashesOption, threadsOption});
    options.process(app);
    // Negative counts become 0 for starts and threads; crashes is at least 1, so the dump
    // statistics never come from an empty set.
    const int starts = std::max(0, options.value(startsOption).toInt());
    const int crashes = std::max(1, options.value(crashesOption).toInt());
    const int threads = std::max(0, options.value(threadsOption).toInt());

    QJsonObject result;
    if (starts > 0) {
        std::vector<double> with;
        std::vector<double> without;
        for (int i = 0; i < starts; ++i) {
            // Alternate, so that a drift of the machine's load touches both kinds alike.
            const double a = startupMilliseconds(i % 2 == 0);
            const double b = startupMilliseconds(i % 2 != 0);
            // One failed start ends the program with status 1 before anything reaches stdout.
            if (a < 0 || b < 0) {
                return 1;
            }
            (i % 2 == 0 ? with : without).push_back(a);
            (i % 2 == 0 ? without : with).push_back(b);
        }
        const SampleStats withStats = SampleStats::of(with);
        const SampleStats withoutStats = SampleStats::of(without);
        std::printf(
            "client start-up with the crash handler     median %8.1f ms  (min %.1f, max %.1f)\n",
            withStats.median, withStats.min, withStats.max);
        std::printf(
            "client start-up without the crash handler  median %8.1f ms  (min %.1f, max %.1f)\n",
            withoutStats.median, withoutStats.min, withoutStats.max);
        result.insert(QStringLiteral("startupWithHandlerMs"), summary(withStats));
        result.insert(QStringLiteral("startupWithoutHandlerMs"), summary(withoutStats));
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    std::vector<double> dumpTimes;
    qint64 bytes = 0;
    for (int i = 0; i < crashes; ++i) {
        const DumpTiming timing = dumpMilliseconds(folder.path(), threads);
        if (timing.milliseconds < 0) {
            std::fprintf(stderr, "bench_crash: the crashing program left no dump\n");
            return 1;
        }
        dumpTimes.push_back(timing.milliseconds);
        // Only the size of the last dump is kept and reported.
        bytes = timing.bytes;
    }
    const SampleStats dumpStats = SampleStats::of(dumpTimes);
    // The printed count is two more than the idle threads asked for, so --threads 16 prints 18.
    std::printf("crash to process end, %d threads, dump of %lld bytes: median %.2f ms (p99 %.2f)\n",
                threads + 2, static_cast<long long>(bytes), dumpStats.median, dumpStats.p99);
    result.insert(QStringLiteral("dumpMs"), summary(dumpStats));
    result.insert(QStringLiteral("dumpThreads"), threads + 2);
    result.insert(QStringLiteral("dumpBytes"), bytes);
    // What the handler adds to a start by itself: installing it (once per process) here.
    QElapsedTimer install;
    install.start();
    if (!installCrashHandler(folder.path()) || !setReporter(QStringLiteral("/bin/true"))) {
        return 1;
    }
    const double installMicroseconds = static_cast<double>(install.nsecsElapsed()) / 1000.0;
    std::printf("installing the handler and setting the reporter: %.1f us\n", installMicroseconds);
    result.insert(QStringLiteral("installUs"), installMicroseconds);
    // The JSON summary goes out as the last stdout line, after the readable lines.
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
