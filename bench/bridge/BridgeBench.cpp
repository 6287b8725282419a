/*
 * Drives the bridge benchmark from the native side: it writes a test page into a temporary folder,
 * starts a simulated device, opens the program's main window on that page, then steers the page's
 * own measuring script over DevTools and reads its JSON answers into BenchResults. run calls the
 * steps in a fixed order and stops at the first failure, since each step needs the page, commands
 * and DevTools connection set up before it. Every failure goes through fail, which prints to
 * stderr and returns false so steps can end in "|| fail(...)". On success the text table and the
 * JSON line go to stdout.
 */
#include "BridgeBench.h"

#include "BenchReport.h"
#include "DevToolsClient.h"
#include "DeviceRig.h"
#include "EchoObject.h"
#include "EventWorker.h"
#include "NativeDeviceCosts.h"
#include "ProcessCpuTime.h"

#include "browser/ClientHandler.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"
#include "commands/CommandDispatcher.h"
#include "page/PageRouter.h"
#include "ui/zelk.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebChannel>
#include <QtTest>
#include <cstdio>

namespace {

// performance.now() of a page that is not cross-origin isolated (a file's page never is) steps by
// 100 µs, longer than some of the calls measured: sequential calls are timed in groups lasting
// several ms, and each sample is one group's time per call.
constexpr int kGroupSize = 64;
// 250 measured groups of 64 calls give 16000 calls of each kind, after 4 warm-up groups of each.
constexpr int kGroups = 250;
constexpr int kWarmupGroups = 4;
constexpr int kTurnLength = 1;  // groups (or batches) of one kind before the next kind's turn
// In flight: 20 measured batches of 100 calls each, after 2 warm-up batches.
constexpr int kBatchSize = 100;
constexpr int kBatches = 20;
constexpr int kBatchWarmup = 2;
// The event burst runs once with 200 events as warm-up, then once with 2000 that are measured.
constexpr int kBurstCount = 2000;
constexpr int kBurstWarmup = 200;
constexpr int kNativeIterations = 2000;
constexpr int kIdleMs = 5000;
// query/echo median ratio at or below this counts as met; device calls against ping use
// kDeviceTargetRatio.
constexpr double kTargetRatio = 1.2;
constexpr int kDeviceTransferSize = 2048;  // the whole transfer buffer
// Passed to the page for its device requests and to the natively timed requests, so both address
// the same place.
constexpr int kDeviceAddress = 0x1000;
constexpr double kDeviceTargetRatio = 1.5;
// Each DevTools evaluation may take up to 120 s, since one call such as bench.sequential runs a
// whole measurement before answering.
constexpr int kEvaluateTimeoutMs = 120000;

const QString kPageName = QStringLiteral("bridge_bench.html");

// The page's times are ms; the report's are µs.
std::vector<double> micros(const QJsonValue& milliseconds) {
    // A value that is not an array gives an empty vector; callers catch that by comparing the
    // sample count with the expected number of groups.
    std::vector<double> values;
    for (const QJsonValue& ms : milliseconds.toArray()) {
        values.push_back(ms.toDouble() * 1000.0);
    }
    return values;
}

void progress(const QString& text) {
    std::fprintf(stderr, "bench_bridge: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QByteArray resource(const QString& path) {
    QFile file(path);
    // An unreadable resource comes back empty, which writePage reports as missing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

BridgeBench::BridgeBench(int devtoolsPort) : m_devtoolsPort(devtoolsPort) {}

BridgeBench::~BridgeBench() {
    // DevTools goes first so nothing queries the page during teardown, and the worker goes before
    // the client that its posted tasks call into.
    m_devtools.reset();
    m_worker.reset();
    m_window.reset();  // the page goes before the client that owns the engine profile
    m_echo.reset();
    m_device.reset();
    m_client.reset();
}

// Each step depends on the previous ones and the chain stops at the first false; measureIdle
// cannot fail, as unreadable CPU values just stay -1.
int BridgeBench::run() {
    if (!writePage() || !startDevice() || !openPage() || !checkClients() || !measureCalls() ||
        !measureDevice() || !measureEvents()) {
        return 1;
    }
    measureIdle();
    const QString table = BenchReport::table(m_results);
    std::fputs(qPrintable(table), stdout);
    // jsonLine ends without a newline, hence the separate fputc.
    std::fputs(BenchReport::jsonLine(m_results).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

bool BridgeBench::writePage() {
    const QByteArray channelScript = resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QByteArray page = resource(QStringLiteral(":/bench/bridge/bridge_bench.html"));
    const QByteArray script = resource(QStringLiteral(":/bench/bridge/bridge_bench.js"));
    if (channelScript.isEmpty() || page.isEmpty() || script.isEmpty()) {
        return fail(QStringLiteral("a page resource is missing"));
    }
    // Only pages from the program's own folder get the bridge: the page is a file of a folder the
    // client trusts, as the program's page is.
    m_pageDir = std::make_unique<QTemporaryDir>();
    if (!m_pageDir->isValid()) {
        return fail(QStringLiteral("no folder for the page: ") + m_pageDir->errorString());
    }
    // Written side by side under these names, so the page's relative references to its script and
    // the channel script resolve.
    const QList<QPair<QString, QByteArray>> files = {
        {kPageName, page},
        {QStringLiteral("bridge_bench.js"), script},
        {QStringLiteral("qwebchannel.js"), channelScript}};
    for (const auto& file : files) {
        QFile out(m_pageDir->filePath(file.first));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size()) {
            return fail(
                QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
        }
    }
    // The same string later picks the DevTools target by exact comparison and is loaded into the
    // view.
    m_results.pageUrl =
        QUrl::fromLocalFile(m_pageDir->filePath(kPageName)).toString(QUrl::FullyEncoded);
    return true;
}

bool BridgeBench::startDevice() {
    m_device = std::make_unique<DeviceRig>();
    QString error;
    // A failed start prints its error through fail and still returns false; on success fail is
    // never reached.
    return m_device->start(&error) || fail(error);
}

bool BridgeBench::openPage() {
    m_client = std::make_unique<ClientHandler>(QCoreApplication::arguments(), m_pageDir->path());
    m_worker = std::make_unique<EventWorker>();
    m_echo = std::make_unique<EchoObject>();

    // The window creates its browser at once; the echo object joins the bridge on the page's
    // channel before any document asks the channel for its objects.
    m_router = std::make_unique<PageRouter>(m_dispatcher);
    m_router->serve(*m_client);
    m_window = std::make_unique<zelk>(
        *m_client, m_profiles, [](const QString&) { return QString(); }, nullptr);
    ZelkPage* page = m_window->webView()->browser();
    if (!page || !page->webChannel()) {
        return fail(QStringLiteral("the main window has no browser"));
    }
    page->webChannel()->registerObject(QStringLiteral("echo"), m_echo.get());
    // Commands are registered before load so that the page's first queries can find them.
    if (!addCommands()) {
        return false;
    }

    const QString url = m_results.pageUrl;
    m_window->webView()->load(QUrl(url));
    m_window->show();
    // Waits at most 10 s for the window to be shown.
    if (!QTest::qWaitForWindowExposed(m_window.get(), 10000)) {
        return fail(QStringLiteral("the main window was never exposed"));
    }

    m_devtools = std::make_unique<DevToolsClient>();
    // Attaches to the DevTools target whose URL equals the page's exact URL.
    if (!m_devtools->connectToPage(m_devtoolsPort,
                                   [url](const QString& target) { return target == url; })) {
        return fail(QStringLiteral("DevTools: ") + m_devtools->lastError());
    }
    // Ready means the page created window.bench and either finished its setup or recorded a
    // failure; waits at most 30 s.
    if (!m_devtools->waitFor(
            QStringLiteral("window.bench && (bench.ready || bench.failure !== '')"), 30000)) {
        // On timeout a second evaluation collects the page's URL, whether bench and the channel
        // transport exist, and any recorded errors, for the failure message.
        const QString waited = m_devtools->lastError();
        const QJsonValue state = m_devtools->evaluate(
            QStringLiteral("JSON.stringify({url: location.href, bench: typeof window.bench, "
                           "transport: typeof qt === 'object' && !!qt.webChannelTransport, "
                           "errors: window.bench ? bench.errors : []})"));
        return fail(QStringLiteral("the page never got ready (%1); page state %2")
                        .arg(waited, state.toString()));
    }
    // A page that became ready by failing is stopped here with the page's own message.
    const std::optional<QJsonValue> failure = evaluate(QStringLiteral("bench.failure"));
    if (!failure) {
        return false;
    }
    if (!failure->toString().isEmpty()) {
        return fail(QStringLiteral("page: ") + failure->toString());
    }
    // Kept for measureIdle, which reads the renderer's CPU time by this pid.
    m_results.rendererPid = page->renderProcessPid();

    const std::optional<QJsonValue> clock = evaluate(QStringLiteral("bench.clockStep()"));
    if (!clock) {
        return false;
    }
    // Missing members read as 0 and false, which prints as a 0 µs step on a page that is not
    // isolated.
    m_results.clockStepUs = clock->toObject().value(QStringLiteral("stepUs")).toDouble();
    m_results.pageIsolated = clock->toObject().value(QStringLiteral("isolated")).toBool();
    if (!m_results.pageIsolated) {
        progress(
            QStringLiteral("warning: the page is not cross-origin isolated, times are coarse"));
    }
    // Optional: when /proc/loadavg cannot be read the field stays empty.
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly)) {
        // The three load averages; the rest of the line is about processes.
        const QList<QByteArray> fields = loadAverage.readAll().split(' ');
        // From "0.52 0.48 0.40 1/812 4242" this keeps "0.52 0.48 0.40".
        m_results.loadAverage = QString::fromLatin1(fields.mid(0, 3).join(' '));
    }
    return true;
}

bool BridgeBench::addCommands() {
    CommandDispatcher& dispatcher = m_dispatcher;
    // ping has no required members and answers "pong"; it is the baseline that device calls and
    // echo are compared against.
    dispatcher.add(QStringLiteral("ping"), {}, [](const QVariantMap&) {
        return CommandReply::success(QStringLiteral("pong"));
    });
    // The events are raised on the worker thread; the page waits for them and for the answer.
    EventWorker* worker = m_worker.get();
    ClientHandler* client = m_client.get();
    dispatcher.add(QStringLiteral("benchRaiseEvent"), {QStringLiteral("code")},
                   [worker, client](const QVariantMap& members) {
                       const int code = members.value(QStringLiteral("code")).toInt();
                       // The command answers at once while the event is sent later on the worker
                       // thread, so the answer and the event reach the page separately.
                       worker->post([client, code] { client->sendDevicesChanged(code); });
                       return CommandReply::success(QString());
                   });
    // One posted task sends codes 0 through count-1 in that order, and the answer is the count as
    // text.
    dispatcher.add(QStringLiteral("benchRaiseEvents"), {QStringLiteral("count")},
                   [worker, client](const QVariantMap& members) {
                       const int count = members.value(QStringLiteral("count")).toInt();
                       worker->post([client, count] {
                           for (int code = 0; code < count; ++code) {
                               client->sendDevicesChanged(code);
                           }
                       });
                       return CommandReply::success(QString::number(count));
                   });
    QString error;
    // The device commands are registered last, on the same dispatcher.
    return m_device->registerInto(dispatcher, &error) || fail(error);
}

bool BridgeBench::checkClients() {
    progress(QStringLiteral("checking that the two channel clients leave each other alone"));
    const std::optional<QJsonValue> check = evaluate(QStringLiteral("bench.checkCoexistence()"));
    if (!check) {
        return false;
    }
    const QJsonObject result = check->toObject();
    // The flag, signal count and errors all come from the page; errors stored here stay in
    // pageErrors until measureEvents replaces the list.
    m_results.clientsCoexist = result.value(QStringLiteral("ok")).toBool();
    m_results.signalsSeenByOwnClient =
        result.value(QStringLiteral("signalsSeenByOwnClient")).toInt();
    for (const QJsonValue& error : result.value(QStringLiteral("errors")).toArray()) {
        m_results.pageErrors.append(error.toString());
    }
    if (!m_results.clientsCoexist) {
        return fail(QStringLiteral("the two channel clients disturbed each other: ") +
                    m_results.pageErrors.join(QStringLiteral("; ")));
    }
    // From here on each client gets only its own object's signals, as a client with a transport
    // of its own would.
    return evaluate(QStringLiteral("bench.setSignalMode('route')")).has_value();
}

// The method constants are recorded first so the report describes them even though the page runs
// the measurements.
bool BridgeBench::measureCalls() {
    m_results.groupSize = kGroupSize;
    m_results.sequentialCount = kGroups;
    m_results.sequentialWarmup = kWarmupGroups;
    m_results.turnLength = kTurnLength;
    m_results.batchWarmup = kBatchWarmup;
    m_results.targetRatio = kTargetRatio;

    progress(QStringLiteral("%1 groups of %2 sequential calls of each kind")
                 .arg(kGroups)
                 .arg(kGroupSize));
    // Group size, warm-up groups, measured groups and turn length, in that order; the answer holds
    // one array of per-call ms values for each kind.
    const std::optional<QJsonValue> sequential =
        evaluate(QStringLiteral("bench.sequential(%1, %2, %3, %4)")
                     .arg(kGroupSize)
                     .arg(kWarmupGroups)
                     .arg(kGroups)
                     .arg(kTurnLength));
    if (!sequential) {
        return false;
    }
    progress(QStringLiteral("%1 batches of %2 calls in flight of each kind")
                 .arg(kBatches)
                 .arg(kBatchSize));
    // The last argument is a literal 1 where the sequential call passes kTurnLength; the report
    // describes the batches as taken by turns of one batch.
    const std::optional<QJsonValue> batches =
        evaluate(QStringLiteral("bench.batches(%1, %2, %3, 1)")
                     .arg(kBatchSize)
                     .arg(kBatchWarmup)
                     .arg(kBatches));
    if (!batches) {
        return false;
    }
    // Converts one kind's two arrays from ms to µs stats; a batch mean of 4000 µs over 100 calls
    // gives perCallInBatch 40.
    const auto fill = [this, &sequential, &batches](const QString& kind, CallTimings* timings) {
        timings->sequential = SampleStats::of(micros(sequential->toObject().value(kind)));
        timings->batches = SampleStats::of(micros(batches->toObject().value(kind)));
        timings->batchSize = kBatchSize;
        timings->perCallInBatch = timings->batches.mean / kBatchSize;
        // Any count other than the expected one fails the step, and fail returns false.
        return timings->sequential.count == kGroups && timings->batches.count == kBatches
                   ? true
                   : fail(kind + QStringLiteral(": the page returned too few times"));
    };
    // The first kind that fails stops the rest.
    if (!fill(QStringLiteral("query"), &m_results.query) ||
        !fill(QStringLiteral("echo"), &m_results.echo) ||
        !fill(QStringLiteral("signal"), &m_results.signalEcho)) {
        return false;
    }
    // A zero echo median would divide by zero, so the ratio then stays 0; 30 µs against 25 µs
    // gives 1.2, which meets the 1.2 target.
    if (m_results.echo.sequential.median > 0) {
        m_results.medianRatio =
            m_results.query.sequential.median / m_results.echo.sequential.median;
    }
    return true;
}

bool BridgeBench::measureDevice() {
    DeviceTimings& device = m_results.device;
    device.transferSize = kDeviceTransferSize;
    device.groupSize = kGroupSize;
    device.count = kGroups;
    device.warmup = kWarmupGroups;
    device.turnLength = kTurnLength;
    device.targetRatio = kDeviceTargetRatio;

    progress(QStringLiteral("device commands of %1 bytes: writing, reading back")
                 .arg(kDeviceTransferSize));
    // The page gets the command names as DeviceRig registers them, the device to address, and the
    // size and address, and builds its requests itself.
    const QJsonObject setup{{"readName", DeviceRig::commandName(QStringLiteral("readByAddr"))},
                            {"writeName", DeviceRig::commandName(QStringLiteral("writeByAddr"))},
                            {"hardwareId", DeviceRig::kHardwareId},
                            {"devicePath", DeviceRig::kDevicePath},
                            {"size", kDeviceTransferSize},
                            {"address", kDeviceAddress}};
    // The setup travels as a compact JSON literal inside the JavaScript call.
    const std::optional<QJsonValue> prepared =
        evaluate(QStringLiteral("bench.prepareDevice(%1)")
                     .arg(QString::fromUtf8(QJsonDocument(setup).toJson(QJsonDocument::Compact))));
    if (!prepared) {
        return false;
    }
    // The exact request texts the page will send are reused for the native timings, so both parse
    // the same input.
    DeviceRequests requests;
    requests.read = prepared->toObject().value(QStringLiteral("readRequest")).toString();
    requests.write = prepared->toObject().value(QStringLiteral("writeRequest")).toString();
    requests.hardwareId = DeviceRig::kHardwareId;
    requests.size = kDeviceTransferSize;
    requests.address = kDeviceAddress;
    device.readRequestChars = static_cast<int>(requests.read.size());
    device.writeRequestChars = static_cast<int>(requests.write.size());
    // The read answer's length sets how long a text the channelAnswer slot returns.
    device.readAnswerChars = static_cast<int>(
        prepared->toObject().value(QStringLiteral("readAnswer")).toString().size());

    progress(QStringLiteral("%1 groups of %2 sequential device calls of each kind")
                 .arg(kGroups)
                 .arg(kGroupSize));
    const std::optional<QJsonValue> sequential =
        evaluate(QStringLiteral("bench.deviceSequential(%1, %2, %3, %4)")
                     .arg(kGroupSize)
                     .arg(kWarmupGroups)
                     .arg(kGroups)
                     .arg(kTurnLength));
    if (!sequential) {
        return false;
    }
    const QJsonObject times = sequential->toObject();
    // Maps each key of the page's answer to its field so all arrays are read and checked alike;
    // the "query" key fills the ping stats.
    const struct {
        const char* kind;
        SampleStats* stats;
    } kinds[] = {{"query", &device.ping},
                 {"echo", &device.echo},
                 {"readByAddr", &device.readByAddr},
                 {"writeByAddr", &device.writeByAddr},
                 {"channelAnswer", &device.channelAnswer},
                 {"channelRequest", &device.channelRequest},
                 {"channelPieces", &device.channelPieces}};
    for (const auto& entry : kinds) {
        *entry.stats = SampleStats::of(micros(times.value(QLatin1String(entry.kind))));
        // Every kind must return exactly the measured number of groups.
        if (entry.stats->count != kGroups) {
            return fail(QStringLiteral("device section, %1: the page returned too few times")
                            .arg(QLatin1String(entry.kind)));
        }
    }
    // Guarded like the query/echo ratio; a readByAddr median of 90 µs against a ping of 60 µs
    // gives 1.5, which meets the 1.5 target.
    if (device.ping.median > 0) {
        device.readRatio = device.readByAddr.median / device.ping.median;
        device.writeRatio = device.writeByAddr.median / device.ping.median;
    }

    progress(QStringLiteral("the native side of the device calls, step by step"));
    // Timed on the same dispatcher and simulator handler the page used.
    device.native =
        measureDeviceNativeCosts(m_dispatcher, m_device->handler(), requests, kNativeIterations);
    // Only the last step's sample count is checked; any other count is reported as the requests
    // not parsing natively.
    return device.native.windowWrite.count == kNativeIterations ||
           fail(QStringLiteral("the page's device requests do not parse natively"));
}

bool BridgeBench::measureEvents() {
    progress(QStringLiteral("events: a burst of %1").arg(kBurstCount));
    // Warm-up burst; its result is thrown away.
    if (!evaluate(QStringLiteral("bench.eventBurst(%1)").arg(kBurstWarmup))) {
        return false;
    }
    const std::optional<QJsonValue> burst =
        evaluate(QStringLiteral("bench.eventBurst(%1)").arg(kBurstCount));
    if (!burst) {
        return false;
    }
    const QJsonObject result = burst->toObject();
    m_results.burstCount = result.value(QStringLiteral("count")).toInt();
    m_results.burstFirstMs = result.value(QStringLiteral("first")).toDouble();
    m_results.burstLastMs = result.value(QStringLiteral("last")).toDouble();
    m_results.burstAnsweredMs = result.value(QStringLiteral("answered")).toDouble();
    m_results.burstInOrder = result.value(QStringLiteral("inOrder")).toBool();
    // 2000 events with the last at 400 ms give 5000 events/s; a zero time leaves the rate at 0.
    if (m_results.burstLastMs > 0) {
        m_results.eventsPerSecond = m_results.burstCount * 1000.0 / m_results.burstLastMs;
    }

    progress(QStringLiteral("events: %1 groups of %2 single events").arg(kGroups).arg(kGroupSize));
    // No turn length: events are the only kind here, and the answer holds per-cycle ms values plus
    // the count of late answers.
    const std::optional<QJsonValue> latency =
        evaluate(QStringLiteral("bench.eventLatency(%1, %2, %3)")
                     .arg(kGroupSize)
                     .arg(kWarmupGroups)
                     .arg(kGroups));
    if (!latency) {
        return false;
    }
    m_results.eventGroupSize = kGroupSize;
    m_results.eventLatency =
        SampleStats::of(micros(latency->toObject().value(QStringLiteral("perCycle"))));
    m_results.eventAnswerLast = latency->toObject().value(QStringLiteral("answerLast")).toInt();
    // The stats are stored before this check, but a short array ends the run.
    if (m_results.eventLatency.count != kGroups) {
        return fail(QStringLiteral("events: the page returned too few times"));
    }

    // Anything the page reported while measuring (a failed query, a confused channel client).
    const std::optional<QJsonValue> errors = evaluate(QStringLiteral("bench.errors"));
    if (!errors) {
        return false;
    }
    // Replaces whatever checkClients appended with the page's current list.
    m_results.pageErrors.clear();
    for (const QJsonValue& error : errors->toArray()) {
        m_results.pageErrors.append(error.toString());
    }
    return true;
}

void BridgeBench::measureIdle() {
    progress(QStringLiteral("idle for %1 s").arg(kIdleMs / 1000));
    // CPU is read for this process and the renderer across the same 5 s; a reading that fails
    // leaves that field at -1.
    const qint64 self = ::getpid();
    const qint64 renderer = m_results.rendererPid;
    const std::optional<double> mainBefore = processCpuMilliseconds(self);
    const std::optional<double> rendererBefore = processCpuMilliseconds(renderer);
    // A plain event loop that blocks until the timer: no polling of our own during the window.
    QEventLoop idle;
    QTimer::singleShot(kIdleMs, &idle, &QEventLoop::quit);
    idle.exec();
    const std::optional<double> mainAfter = processCpuMilliseconds(self);
    const std::optional<double> rendererAfter = processCpuMilliseconds(renderer);
    m_results.idleSeconds = kIdleMs / 1000.0;
    if (mainBefore && mainAfter) {
        m_results.idleMainCpuMs = *mainAfter - *mainBefore;
    }
    // A renderer pid of 0 skips its figure, as do failed readings on either side.
    if (renderer > 0 && rendererBefore && rendererAfter) {
        m_results.idleRendererCpuMs = *rendererAfter - *rendererBefore;
    }
}

// Any non-empty lastError after the call counts as failure whatever the value; the expression is
// named in the message, so callers only return false on nullopt.
std::optional<QJsonValue> BridgeBench::evaluate(const QString& expression) {
    const QJsonValue value = m_devtools->evaluate(expression, kEvaluateTimeoutMs);
    if (!m_devtools->lastError().isEmpty()) {
        fail(expression + QStringLiteral(": ") + m_devtools->lastError());
        return std::nullopt;
    }
    return value;
}

// Always returns false, so callers can write "return fail(...)" or "ok || fail(...)".
bool BridgeBench::fail(const QString& what) {
    progress(QStringLiteral("FAILED: ") + what);
    return false;
}
