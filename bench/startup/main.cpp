// The client's start-up time and memory against the bare program (bench_bare_page: a Qt WebEngine
// window with a query channel and nothing else), both showing the same small page, started
// alternately in one run, each with fresh user folders. A start ends when the page's first query
// has been answered; the page notes that moment on the wall clock, so polling over the DevTools
// protocol adds nothing to the figure. Memory is the main process's resident set a second later.
//
// usage: bench_startup [STARTS [without-device-library]]   (default 7 of each)
// The second argument starts the client without its device library, to tell what the library and
// the simulator add to the start.

#include "ClientAppDir.h"
#include "DevToolsClient.h"
#include "ProcessStatus.h"
#include "ReservedPort.h"
#include "SampleStats.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeoutMs = 60000;

struct Start {
    double milliseconds = -1;
    // When the page first found the query channel, before it asked.
    double bridgeMilliseconds = -1;
    double residentMB = -1;
};

// Waits for the page, reads when it was up, and the process's memory a second later.
Start measure(QProcess& process, int devtoolsPort, qint64 startedAt) {
    Start start;
    DevToolsClient page;
    const bool attached = page.connectToPage(
        devtoolsPort, [](const QString& url) { return url.endsWith(QLatin1String("/index.html")); },
        kTimeoutMs);
    if (!attached || !page.waitFor(QStringLiteral("window.__upAt !== undefined"), kTimeoutMs)) {
        std::fprintf(stderr, "bench_startup: the page did not come up: %s\n%s\n",
                     qPrintable(page.lastError()), process.readAll().constData());
        return start;
    }
    const QJsonValue failure = page.evaluate(QStringLiteral("window.__failure || ''"));
    if (!failure.toString().isEmpty()) {
        std::fprintf(stderr, "bench_startup: the page's query failed: %s\n",
                     qPrintable(failure.toString()));
        return start;
    }
    const double upAt = page.evaluate(QStringLiteral("window.__upAt")).toDouble();
    start.milliseconds = upAt - double(startedAt);
    start.bridgeMilliseconds =
        page.evaluate(QStringLiteral("window.__bridgeAt")).toDouble() - double(startedAt);
    page.disconnectFromPage();
    QThread::msleep(1000);
    const qint64 kib = processStatusKiB(process.processId(), "VmRSS:");
    start.residentMB = kib < 0 ? -1 : double(kib) / 1024.0;
    return start;
}

void stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(15000);
    }
}

Start startClient(bool withDeviceLibrary) {
    ClientAppDir::Options options;
    options.withDeviceLibrary = withDeviceLibrary;
    options.pageDirectory = QStringLiteral(STARTUP_PAGE_DIR);
    options.simConfigFile = QStringLiteral(DC_SIM_SHIPPED_CONFIG);
    ClientAppDir dir(QStringLiteral(ZELK_EXECUTABLE), QStringLiteral(DC_LIBRARY_PATH),
                     QStringLiteral(DCSIM_PATH), options);
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(dir.errorString()));
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(dir.environment());
    process.setWorkingDirectory(dir.rootPath());
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    process.start(dir.executable(), {});
    const Start start = measure(process, dir.devtoolsPort(), startedAt);
    stop(process);
    return start;
}

Start startBare() {
    QTemporaryDir folder;
    const QList<QPair<QByteArray, QString>> folders =
        TestEnvironment::createUserFolders(folder.path());
    const ReservedPort port = ReservedPort::reserve();
    if (!folder.isValid() || folders.isEmpty() || !port.isValid()) {
        std::fprintf(stderr, "bench_startup: no folder or port for the bare program\n");
        return {};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, path] : folders) {
        environment.insert(QString::fromLatin1(name), path);
    }
    environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                       QStringLiteral("127.0.0.1:%1").arg(port.port()));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    process.start(QStringLiteral(BARE_PAGE_PATH),
                  {QStringLiteral(STARTUP_PAGE_DIR) + QStringLiteral("/index.html")});
    const Start start = measure(process, port.port(), startedAt);
    stop(process);
    return start;
}

void report(const char* name, const std::vector<double>& samples, const char* unit) {
    const SampleStats stats = SampleStats::of(samples);
    std::printf("%-30s median %8.1f %s  min %8.1f  max %8.1f  (%d starts)\n", name, stats.median,
                unit, stats.min, stats.max, stats.count);
}

}  // namespace

int main(int argc, char** argv) {
    int devtoolsPort = 0;
    TestEnvironment::prepareBeforeApplication(&devtoolsPort);
    QGuiApplication app(argc, argv);
    const int starts = qMax(1, app.arguments().value(1, QStringLiteral("7")).toInt());
    const bool withDeviceLibrary =
        app.arguments().value(2) != QLatin1String("without-device-library");

    std::vector<double> clientMs, bareMs, clientMB, bareMB, clientBridgeMs, bareBridgeMs;
    for (int i = 0; i < starts; ++i) {
        // Alternate which goes first, so that neither always finds the caches the other warmed.
        for (int turn = 0; turn < 2; ++turn) {
            const bool client = (i + turn) % 2 == 0;
            const Start start = client ? startClient(withDeviceLibrary) : startBare();
            if (start.milliseconds < 0 || start.residentMB < 0) {
                return 1;
            }
            (client ? clientMs : bareMs).push_back(start.milliseconds);
            (client ? clientBridgeMs : bareBridgeMs).push_back(start.bridgeMilliseconds);
            (client ? clientMB : bareMB).push_back(start.residentMB);
        }
    }
    std::printf("start to a page whose first query is answered\n");
    report("client", clientMs, "ms");
    report("bare program", bareMs, "ms");
    std::printf("ratio (target <= 1.05): %.2f\n",
                SampleStats::of(clientMs).median / SampleStats::of(bareMs).median);
    std::printf("of which until the page found its query channel\n");
    report("client", clientBridgeMs, "ms");
    report("bare program", bareBridgeMs, "ms");
    std::printf("\nmain process's resident memory a second later\n");
    report("client", clientMB, "MB");
    report("bare program", bareMB, "MB");
    std::printf("ratio (target <= 1.05): %.2f\n",
                SampleStats::of(clientMB).median / SampleStats::of(bareMB).median);
    return 0;
}
