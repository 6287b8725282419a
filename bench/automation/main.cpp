// One poll of the process monitor over every process of the machine, beside a loop that does
// nothing but read the same executable links, measured alternately in the same run; then the CPU
// the monitor uses over an idle period with a binding present. Built with the project, run by
// scripts/bench, never part of the test suite.
#include "BareLinkReads.h"
#include "SampleStats.h"
#include "SleepingProcesses.h"
#include "automation/ProcessMoniter.h"
#include "automation/ProcessMonitorThread.h"
#include "platform/ProcessList.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Fewer processes than this, and the bench starts sleepers to make a busy desktop's count.
constexpr int kRealisticProcessCount = 300;
constexpr double kTargetRatio = 1.5;

double microseconds(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0;
}

// CPU time of this whole process (every thread), in milliseconds.
double processCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool writeBindings(const QString& path, const QString& runningProgram) {
    const QByteArray text =
        "<?xml version=\"1.0\"?>\n<conf><modeSetting><modes>\n"
        "<mode index=\"1\" bindingProcess=\"/opt/Some Game/bin/game\"/>\n"
        "<mode index=\"2\" bindingProcess=\"" +
        runningProgram.toHtmlEscaped().toUtf8() +
        "\"/>\n"
        "</modes></modeSetting></conf>\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Polls measured (default 400)."),
                                          QStringLiteral("n"), QStringLiteral("400"));
    const QCommandLineOption idleOption(
        QStringLiteral("idle-seconds"),
        QStringLiteral("Length of the idle CPU measurement (default 30, 0 skips it)."),
        QStringLiteral("s"), QStringLiteral("30"));
    options.addOptions({roundsOption, idleOption});
    options.process(app);
    const int rounds = std::max(10, options.value(roundsOption).toInt());
    const int idleSeconds = std::max(0, options.value(idleOption).toInt());

    // The monitor's two lines per change would only disturb the output.
    QLoggingCategory::setFilterRules(QStringLiteral("zelk.automation.info=false"));

    std::unique_ptr<SleepingProcesses> sleepers;
    if (countProcesses() < kRealisticProcessCount) {
        sleepers = std::make_unique<SleepingProcesses>(kRealisticProcessCount);
    }
    QTemporaryDir folder;
    const QString bindingsFile = folder.filePath(QStringLiteral("configuration.xml"));
    // One bound program that runs (the sleepers, or the system's own sleep), one that does not.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (!folder.isValid() || !writeBindings(bindingsFile, QFileInfo(sleep).canonicalFilePath())) {
        std::fprintf(stderr, "bench_process_poll: cannot write the bindings file\n");
        return 1;
    }

    std::atomic_int reports{0};
    ProcessMoniter monitor(
        bindingsFile, ProcessList::create(), [&reports](const QString&, bool) { ++reports; },
        3000ms);
    monitor.start();  // reads the bindings; its timer never fires here, the bench polls itself
    const BareLinkReads bare;
    const int readable = bare.readAll();

    volatile int sink = 0;
    const auto bareRun = [&] { sink = sink + bare.readAll(); };
    const auto pollRun = [&] { monitor.poll(); };
    for (int i = 0; i < 20; ++i) {
        bareRun();
        pollRun();
    }
    std::vector<double> bareTimes;
    std::vector<double> pollTimes;
    for (int i = 0; i < rounds; ++i) {
        // Alternate the order so that neither side always runs with warmer caches.
        if (i % 2 == 0) {
            bareTimes.push_back(microseconds(bareRun));
            pollTimes.push_back(microseconds(pollRun));
        } else {
            pollTimes.push_back(microseconds(pollRun));
            bareTimes.push_back(microseconds(bareRun));
        }
    }
    const double bareMedian = SampleStats::of(bareTimes).median;
    const double pollMedian = SampleStats::of(pollTimes).median;
    const double ratio = pollMedian / bareMedian;

    std::printf("processes: %d listed, %d with a readable executable (%d sleepers started)\n",
                bare.processes(), readable, sleepers ? sleepers->started() : 0);
    std::printf("bare link reads   median %8.1f us\n", bareMedian);
    std::printf("monitor poll      median %8.1f us  (%.2fx bare, target %.1fx: %s)\n", pollMedian,
                ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");

    QJsonObject result;
    result.insert(QStringLiteral("benchmark"), QStringLiteral("process_poll"));
    result.insert(QStringLiteral("processes"), bare.processes());
    result.insert(QStringLiteral("readableExecutables"), readable);
    result.insert(QStringLiteral("rounds"), rounds);
    result.insert(QStringLiteral("bareMedianUs"), bareMedian);
    result.insert(QStringLiteral("pollMedianUs"), pollMedian);
    result.insert(QStringLiteral("pollRatio"), ratio);
    result.insert(QStringLiteral("targetRatio"), kTargetRatio);

    if (idleSeconds > 0) {
        // The monitor as the program runs it: its own thread, a poll every 3 s, one binding
        // running. This process does nothing else meanwhile.
        const double before = processCpuMilliseconds();
        {
            ProcessMonitorThread running(bindingsFile,
                                         [&reports](const QString&, bool) { ++reports; });
            QTimer::singleShot(std::chrono::seconds(idleSeconds), &app, &QCoreApplication::quit);
            app.exec();
        }
        const double used = processCpuMilliseconds() - before;
        std::printf("idle with a binding: %.1f ms CPU over %d s (%.3f%% of one core)\n", used,
                    idleSeconds, used / (idleSeconds * 10.0));
        result.insert(QStringLiteral("idleSeconds"), idleSeconds);
        result.insert(QStringLiteral("idleCpuMs"), used);
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
