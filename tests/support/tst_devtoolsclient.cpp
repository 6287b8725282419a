/*
 * Exercises DevToolsClient against a real QWebEngineView in the same process. initTestCase writes
 * a fixture page into a temporary folder, shows the view, starts loading the page and attaches
 * m_client to its target through the DevTools port from TestEnvironment. It then waits until the
 * document is complete. Every later case shares that one view, page and client, and QtTest runs
 * the slots in declaration order, so window properties set by one case stay visible to later ones
 * until connectionSurvivesReload reloads the page. cleanupTestCase detaches the client before the
 * view is destroyed.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

#include "DevToolsClient.h"
#include "ReservedPort.h"
#include "TestEnvironment.h"

namespace {

// The space in the name checks that fileUrl() spells the URL the way the browser reports it.
const char kFixtureName[] = "fixture page.html";
// The script runs once per document. window.pageLoads only counts runs within one window object,
// so it reads 1 after the first load and 1 again after a reload; connectionSurvivesReload uses
// this to tell that a fresh document replaced the old one. window.answer feeds the page-state
// evaluation row.
const char kFixtureHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>DevTools fixture</title></head>
<body><p id="greeting">hello</p>
<script>
  window.answer = 42;
  window.pageLoads = (window.pageLoads || 0) + 1;
</script></body></html>
)";

// Accepts the root itself or a path below it on a folder boundary. With root /tmp/r, the paths
// /tmp/r and /tmp/r/home pass but /tmp/rx fails. An empty path fails for any non-empty root.
bool startsWithRoot(const QString& path, const QString& root) {
    return path == root || path.startsWith(root + '/');
}

}  // namespace

class DevToolsClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void environmentIsIsolated();

    void evaluateReturnsValues_data();
    void evaluateReturnsValues();
    void evaluateReportsFailures_data();
    void evaluateReportsFailures();
    void successClearsLastError();

    void callReportsProtocolErrors_data();
    void callReportsProtocolErrors();
    void callTimesOutAndNextCallStillWorks();

    void waitFor_data();
    void waitFor();

    void collectsRuntimeEvents();
    void connectionSurvivesReload();
    void secondClientCanAttachAndDetach();

    void connectToPageFailsReadably_data();
    void connectToPageFailsReadably();

private:
    // Holds the fixture file; both are removed when the test object is destroyed.
    QTemporaryDir m_fixtureDir;
    QString m_fixturePath;
    // Created in initTestCase and reset in cleanupTestCase, after the client has detached.
    std::unique_ptr<QWebEngineView> m_view;
    // One client for all cases; it stays attached to the fixture page from initTestCase to
    // cleanupTestCase.
    DevToolsClient m_client;
};

void DevToolsClientTest::initTestCase() {
    // Without a port there is nothing to attach to; environmentIsIsolated also checks that the web
    // engine was told to listen on this same port.
    QVERIFY2(TestEnvironment::devtoolsPort() > 0, "no DevTools port was chosen");
    QVERIFY(m_fixtureDir.isValid());
    m_fixturePath = m_fixtureDir.filePath(kFixtureName);
    QFile fixture(m_fixturePath);
    QVERIFY2(fixture.open(QIODevice::WriteOnly), qPrintable(fixture.errorString()));
    // QIODevice::write(const char*) stops at the terminating NUL, so the whole page was written
    // when the count equals the array size minus one.
    QCOMPARE(fixture.write(kFixtureHtml), qint64(sizeof(kFixtureHtml) - 1));
    QVERIFY(fixture.flush());
    fixture.close();

    m_view = std::make_unique<QWebEngineView>();
    m_view->resize(800, 600);
    m_view->show();
    // The view is shown and exposed before the load starts, so the page loads in a visible window.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    // The spy exists before load() is called, so a loadFinished emitted while connectToPage is
    // still polling is counted and not missed.
    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    m_view->load(QUrl::fromLocalFile(m_fixturePath));

    // The predicate matches only the fixture's exact URL as fileUrl spells it, so every other
    // target in the browser's listing is skipped. connectToPage is called right after load() and
    // keeps polling until the target appears or its timeout ends.
    const QString expectedUrl = fileUrl(m_fixturePath);
    QVERIFY2(m_client.connectToPage(TestEnvironment::devtoolsPort(),
                                    [&](const QString& url) { return url == expectedUrl; }),
             qPrintable(m_client.lastError()));
    // Logged for information only: how long the target took to be listed after the load began.
    qInfo("page target attached %lld ms after load()", sinceLoad.elapsed());

    // A count above zero means the load already finished during connectToPage; otherwise wait up
    // to 15 s for it.
    QVERIFY(loaded.count() > 0 || loaded.wait(15000));
    // The first argument of the first loadFinished emission is its ok flag.
    QCOMPARE(loaded.first().first().toBool(), true);
    // Waiting for readyState complete makes sure the fixture script has run, so window.answer and
    // window.pageLoads exist before any case evaluates them.
    QVERIFY2(m_client.waitFor("document.readyState === 'complete'"),
             qPrintable(m_client.lastError()));
}

// The client detaches first, while its target still exists, and only then is the view destroyed.
void DevToolsClientTest::cleanupTestCase() {
    m_client.disconnectFromPage();
    m_view.reset();
}

void DevToolsClientTest::environmentIsIsolated() {
    // With ZELK_TEST_KEEP_ENV set, the variables below are the caller's own, so none of the checks
    // would hold.
    if (!qEnvironmentVariableIsEmpty("ZELK_TEST_KEEP_ENV"))
        QSKIP("ZELK_TEST_KEEP_ENV keeps the caller's folders");
    const QString root = TestEnvironment::temporaryRoot();
    QVERIFY(!root.isEmpty());
    // Each variable must lie under the temporary root and name an existing folder.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(variable);
        QVERIFY2(
            startsWithRoot(value, root),
            qPrintable(
                QStringLiteral("%1=%2 is outside %3").arg(QLatin1String(variable), value, root)));
        QVERIFY2(QFileInfo(value).isDir(), variable);
    }
    // The 0x0777 mask keeps the user, group and other bits and drops the owner bits. Only the
    // three user bits may remain, so the runtime folder is private to its user, as the XDG rules
    // require.
    QCOMPARE(QFile::permissions(qEnvironmentVariable("XDG_RUNTIME_DIR")) & 0x0777,
             QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // QStandardPaths must resolve into the root as well, since it derives these locations from the
    // variables checked above.
    for (auto location : {QStandardPaths::HomeLocation, QStandardPaths::AppDataLocation,
                          QStandardPaths::AppConfigLocation, QStandardPaths::CacheLocation,
                          QStandardPaths::TempLocation, QStandardPaths::RuntimeLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        QVERIFY2(startsWithRoot(path, root), qPrintable(path));
    }
    // The flags are split on spaces, so only an exact --disable-gpu token counts.
    QVERIFY(
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--disable-gpu"));
    // The DevTools endpoint must be bound to loopback on the chosen port.
    QCOMPARE(qEnvironmentVariable("QTWEBENGINE_REMOTE_DEBUGGING"),
             QStringLiteral("127.0.0.1:%1").arg(TestEnvironment::devtoolsPort()));
}

// Rows cover what evaluate hands back: awaited promise results, page state, objects returned by
// value as JSON, null kept apart from undefined, and non-ASCII text.
void DevToolsClientTest::evaluateReturnsValues_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QJsonValue>("expected");

    QTest::newRow("arithmetic") << "1+2" << QJsonValue(3);
    QTest::newRow("awaited promise")
        << "new Promise(r => setTimeout(() => r('late'), 50))" << QJsonValue("late");
    QTest::newRow("page state") << "document.getElementById('greeting').textContent + window.answer"
                                << QJsonValue("hello42");
    QTest::newRow("object by value")
        << "({name: 'pad', keys: [1, 2], nested: {on: true}})"
        << QJsonValue(QJsonObject{
               {"name", "pad"}, {"keys", QJsonArray{1, 2}}, {"nested", QJsonObject{{"on", true}}}});
    QTest::newRow("null") << "null" << QJsonValue(QJsonValue::Null);
    QTest::newRow("undefined") << "undefined" << QJsonValue(QJsonValue::Undefined);
    // The expression carries a JavaScript escape sequence that the page decodes, while the
    // expected text uses a C++ escape, so the two must meet in the same string.
    QTest::newRow("unicode text") << "'Grüße \\u2713'"
                                  << QJsonValue(QStringLiteral("Grüße \u2713"));
}

void DevToolsClientTest::evaluateReturnsValues() {
    QFETCH(QString, expression);
    QFETCH(QJsonValue, expected);
    const QJsonValue value = m_client.evaluate(expression);
    // An empty lastError is what marks success, since the undefined row legitimately returns an
    // undefined value.
    QVERIFY2(m_client.lastError().isEmpty(), qPrintable(m_client.lastError()));
    QCOMPARE(value, expected);
}

// Each row fails a different way: a synchronous throw, an immediate and a delayed promise
// rejection, a thrown non-Error value, a ReferenceError and a parse error. errorMentions is a
// substring the error text must contain.
void DevToolsClientTest::evaluateReportsFailures_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("errorMentions");

    QTest::newRow("thrown error") << "(() => { throw new Error('boom-thrown'); })()"
                                  << "boom-thrown";
    QTest::newRow("rejected promise") << "Promise.reject(new Error('boom-rejected'))"
                                      << "boom-rejected";
    // The rejection comes 30 ms later, so evaluate must await the promise, and the expected text
    // includes the error's class name.
    QTest::newRow("late rejection")
        << "new Promise((_, no) => setTimeout(() => no(new TypeError('boom-late')), 30))"
        << "TypeError: boom-late";
    QTest::newRow("thrown string") << "(() => { throw 'plain-text'; })()"
                                   << "plain-text";
    QTest::newRow("unknown name") << "notDefinedAnywhere + 1"
                                  << "notDefinedAnywhere";
    QTest::newRow("syntax error") << "1 +"
                                  << "SyntaxError";
}

void DevToolsClientTest::evaluateReportsFailures() {
    QFETCH(QString, expression);
    QFETCH(QString, errorMentions);
    const QJsonValue value = m_client.evaluate(expression);
    // A failure is signalled by an undefined value plus a lastError, and it must not drop the
    // connection.
    QVERIFY(value.isUndefined());
    QVERIFY2(m_client.lastError().contains(errorMentions), qPrintable(m_client.lastError()));
    QVERIFY(m_client.isConnected());
}

// lastError must describe only the latest call: an error left from an earlier failed call must not
// show after a success.
void DevToolsClientTest::successClearsLastError() {
    m_client.evaluate("(() => { throw new Error('first'); })()");
    QVERIFY(!m_client.lastError().isEmpty());
    QCOMPARE(m_client.evaluate("'second'"), QJsonValue("second"));
    QVERIFY2(m_client.lastError().isEmpty(), qPrintable(m_client.lastError()));
}

// Rows send commands the browser rejects: an unknown method, a missing required parameter and a
// parameter of the wrong type.
void DevToolsClientTest::callReportsProtocolErrors_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QString>("errorMentions");

    QTest::newRow("unknown method") << "Nothing.here" << QJsonObject() << "Nothing.here";
    QTest::newRow("missing parameter") << "Runtime.evaluate" << QJsonObject() << "expression";
    QTest::newRow("wrong parameter type")
        << "Runtime.evaluate" << QJsonObject{{"expression", 5}} << "Invalid parameters";
}

void DevToolsClientTest::callReportsProtocolErrors() {
    QFETCH(QString, method);
    QFETCH(QJsonObject, params);
    QFETCH(QString, errorMentions);
    // call returns the reply object, which holds an error member when the browser rejected the
    // command.
    const QJsonObject result = m_client.call(method, params);
    QVERIFY(result.contains("error"));
    QVERIFY2(m_client.lastError().contains(errorMentions), qPrintable(m_client.lastError()));
    // The error text begins with the method name, so any message tells which command failed.
    QVERIFY(m_client.lastError().startsWith(method));
    // The connection stays usable after a rejected command.
    QCOMPARE(m_client.evaluate("6*7"), QJsonValue(42));
}

// evaluate takes a timeout in milliseconds as its second argument. A promise that never settles
// must end the wait after 200 ms with a readable error.
void DevToolsClientTest::callTimesOutAndNextCallStillWorks() {
    QElapsedTimer elapsed;
    elapsed.start();
    const QJsonValue value = m_client.evaluate("new Promise(() => {})", 200);
    QVERIFY(value.isUndefined());
    QVERIFY2(m_client.lastError().contains("no answer within 200 ms"),
             qPrintable(m_client.lastError()));
    // A 5 s bound that fails only if the timeout had no effect at all.
    QVERIFY2(elapsed.elapsed() < 5000, "the timeout did not end the wait");

    // A late answer to the abandoned command must not be taken for this one's.
    m_client.evaluate("window.pendingResolve = null; new Promise(r => window.pendingResolve = r)",
                      100);
    // Resolving the stored promise makes the browser answer the abandoned 100 ms command while
    // this command runs. The client must match answers to their commands, so this call still
    // yields 'fresh'.
    QCOMPARE(m_client.evaluate("window.pendingResolve('stale'); 'fresh'"), QJsonValue("fresh"));
    // One more call confirms the client is still in step after discarding the stale answer.
    QCOMPARE(m_client.evaluate("'after'"), QJsonValue("after"));
}

// Each row runs setup first, then polls condition until it is truthy or timeoutMs passes; expected
// says which outcome the row needs.
void DevToolsClientTest::waitFor_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("expected");

    QTest::newRow("set by timer")
        << "window.timerFlag = false; setTimeout(() => window.timerFlag = true, 200)"
        << "window.timerFlag === true" << 5000 << true;
    // Reading window.later.ready throws until the timer creates the object, so a throw must count
    // as not yet rather than as a failure.
    QTest::newRow("throws until the object exists")
        << "delete window.later; setTimeout(() => window.later = {ready: 1}, 150)"
        << "window.later.ready" << 5000 << true;
    // The condition yields a promise, so each poll must await it and use its value.
    QTest::newRow("condition is a promise")
        << "window.asyncFlag = false; setTimeout(() => window.asyncFlag = true, 100)"
        << "new Promise(r => setTimeout(() => r(window.asyncFlag), 10))" << 5000 << true;
    // The condition ends in a // comment. The row passes only if that comment cannot swallow
    // whatever the client places after the condition.
    QTest::newRow("trailing line comment")
        << "window.commented = true"
        << "window.commented // set by the setup" << 2000 << true;
    // The flag stays 0, so waitFor must give false after 300 ms.
    QTest::newRow("never true") << "window.neverFlag = 0"
                                << "window.neverFlag" << 300 << false;
}

void DevToolsClientTest::waitFor() {
    QFETCH(QString, setup);
    QFETCH(QString, condition);
    QFETCH(int, timeoutMs);
    QFETCH(bool, expected);

    // Setup must succeed, or the row would test the wrong thing.
    m_client.evaluate(setup);
    QVERIFY2(m_client.lastError().isEmpty(), qPrintable(m_client.lastError()));
    QElapsedTimer elapsed;
    elapsed.start();
    const bool satisfied = m_client.waitFor(condition, timeoutMs);
    QVERIFY2(satisfied == expected, qPrintable(m_client.lastError()));
    if (expected) {
        QVERIFY(m_client.lastError().isEmpty());
    } else {
        // On timeout the error names the condition, and the wait lasted at least the full timeout
        // rather than ending early.
        QVERIFY2(m_client.lastError().contains(condition), qPrintable(m_client.lastError()));
        QVERIFY(elapsed.elapsed() >= timeoutMs);
    }
}

// Runtime.enable makes the browser push Runtime.consoleAPICalled notifications, which the client
// files in events() apart from command answers. The events are cleared before and after so no
// other case sees them.
void DevToolsClientTest::collectsRuntimeEvents() {
    m_client.clearEvents();
    m_client.call("Runtime.enable", {});
    QVERIFY2(m_client.lastError().isEmpty(), qPrintable(m_client.lastError()));
    m_client.evaluate("console.log('zelk-console-marker')");
    // Notifications are delivered in order, so this answer arrives after the console event.
    m_client.call("Runtime.disable", {});

    bool sawConsole = false;
    for (const QJsonObject& event : m_client.events()) {
        // Answers carry an id and notifications do not, so an id here means an answer was
        // misfiled.
        QVERIFY2(!event.contains("id"), "a command answer was filed as an event");
        if (event.value("method").toString() != "Runtime.consoleAPICalled")
            continue;
        const QJsonArray args = event.value("params").toObject().value("args").toArray();
        // The marker is the first argument of the console.log call, sent by value.
        sawConsole = sawConsole || args.first().toObject().value("value") == "zelk-console-marker";
    }
    QVERIFY(sawConsole);
    m_client.clearEvents();
    QVERIFY(m_client.events().isEmpty());
}

// After a reload the client must still talk to the same target, which now shows a fresh document.
void DevToolsClientTest::connectionSurvivesReload() {
    QCOMPARE(m_client.evaluate("window.beforeReload = true"), QJsonValue(true));
    const int loadsBefore = m_client.evaluate("window.pageLoads").toInt();
    // beforeReload marks the old window, so its absence in the condition below proves a new
    // document is in place.
    m_view->reload();
    QVERIFY2(
        m_client.waitFor("window.beforeReload === undefined && document.readyState === 'complete'"),
        qPrintable(m_client.lastError()));
    // pageLoads restarts at 1 because the new window object has no count from the old one.
    // loadsBefore shows the first document also ran its script once.
    QCOMPARE(m_client.evaluate("window.pageLoads").toInt(), 1);
    QCOMPARE(loadsBefore, 1);
    QVERIFY(m_client.isConnected());
}

// A second client attaches to the same target through the same port, with a 5 s limit, while
// m_client stays attached.
void DevToolsClientTest::secondClientCanAttachAndDetach() {
    DevToolsClient second;
    const QString expectedUrl = fileUrl(m_fixturePath);
    QVERIFY2(second.connectToPage(
                 TestEnvironment::devtoolsPort(),
                 [&](const QString& url) { return url == expectedUrl; }, 5000),
             qPrintable(second.lastError()));
    QCOMPARE(second.evaluate("window.fromSecond = 7"), QJsonValue(7));
    // Both clients reach one page, so a value set through one is read through the other.
    QCOMPARE(m_client.evaluate("window.fromSecond"), QJsonValue(7));

    second.disconnectFromPage();
    QVERIFY(!second.isConnected());
    // After disconnecting, evaluate gives undefined with a not-connected error instead of sending
    // anything.
    QVERIFY(second.evaluate("1").isUndefined());
    QVERIFY2(second.lastError().contains("not connected"), qPrintable(second.lastError()));
    // waitFor on a detached client gives false.
    QVERIFY(!second.waitFor("true", 200));

    // Detaching one client leaves the other attached.
    QCOMPARE(m_client.evaluate("window.fromSecond + 1"), QJsonValue(8));
}

// Two ways for connectToPage to fail: the browser answers but no target passes the predicate, or
// nothing listens on the port.
void DevToolsClientTest::connectToPageFailsReadably_data() {
    QTest::addColumn<bool>("useBrowserPort");
    QTest::addColumn<QString>("errorMentions");

    // The fixture page is listed, so the message can show what was there instead.
    QTest::newRow("no page matches") << true << "fixture%20page.html";
    // Nothing listening: the error names the /json listing the client tried to fetch.
    QTest::newRow("nothing listening") << false << "/json";
}

void DevToolsClientTest::connectToPageFailsReadably() {
    QFETCH(bool, useBrowserPort);
    QFETCH(QString, errorMentions);

    // A reserved port has no listener, and no other test program or port-0 server gets it.
    const ReservedPort unused = useBrowserPort ? ReservedPort() : ReservedPort::reserve();
    QVERIFY2(useBrowserPort || unused.isValid(), qPrintable(unused.errorString()));
    // Either the real DevTools port or the reserved, unlistened one.
    const int port = useBrowserPort ? TestEnvironment::devtoolsPort() : unused.port();

    DevToolsClient client;
    QElapsedTimer elapsed;
    elapsed.start();
    // The predicate rejects every target, so both rows can only end by timeout.
    QVERIFY(!client.connectToPage(
        port, [](const QString&) { return false; }, 400));
    // At least 400 ms shows the client kept polling until its timeout instead of giving up on the
    // first miss. Under 5 s shows the timeout did end it.
    QVERIFY(elapsed.elapsed() >= 400);
    QVERIFY2(elapsed.elapsed() < 5000, "the timeout did not end the polling");
    QVERIFY(!client.isConnected());
    QVERIFY2(client.lastError().contains(errorMentions), qPrintable(client.lastError()));
    // The message also names the port it tried.
    QVERIFY2(client.lastError().contains(QString::number(port)), qPrintable(client.lastError()));
}

ZELK_GUI_TEST_MAIN(DevToolsClientTest)
#include "tst_devtoolsclient.moc"
