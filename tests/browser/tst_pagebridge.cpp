/*
 * Drives the page bridge end to end under QtTest: a BrowserFixture hosts the real web engine
 * showing fixture pages from a local folder, and a PageServer serves the same folder over HTTP to
 * stand for documents of another origin. Each test runs JavaScript in the page through the EVAL,
 * RUN, WAIT_FOR and SYNC macros and talks to the page's helper object T. It then checks the
 * outcome both in the page and on the native side, through the fixture's record of dispatcher
 * queries, the ClientHandler's event senders and the hosting window. initTestCase builds the
 * server and browser once, and init returns the window and page to a known state before every
 * test, so tests may move, minimise or navigate freely.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QWebEngineHistory>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <thread>

#include "BrowserFixture.h"
#include "PageMacros.h"
#include "PageServer.h"
#include "TestEnvironment.h"
#include "browser/ClientHandler.h"
#include "browser/QueryBridge.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"
#include "page/PageRouter.h"

// Runs the expression in the main page; fails the test when it throws or the call fails.
namespace {

// Wraps the text in brackets so that any JSON value, a bare number or string as well as an object
// or array, parses as the single element of an array, and returns that element; "5" parses as
// "[5]" and yields the number 5. The text must be valid JSON.
QJsonValue parseJson(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Serialises the value inside a one-element array, because a QJsonDocument holds only an object or
// an array; the result therefore carries one extra pair of brackets, so the array [2] becomes
// "[[2]]". Tests compare these strings on both sides, which keeps element order significant and
// shows both texts when they differ.
QString compact(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// The exact text the bridge treats as its minimise command;
// nearMissesOfMinimiseGoToThePageCommands shows that any other spelling, even with one more blank,
// is passed to the dispatcher instead.
const QString kMinimise = QStringLiteral(R"({"funcname":"minisizeWindow"})");
// Where init puts the window before each test. The expected rectangles of the moveWindow rows are
// built from its top-left corner, so "moveWindow 10,20,300,400" on a plain window expects
// QRect(110, 120, 300, 400).
const QRect kHomeGeometry(100, 100, 800, 600);

}  // namespace

// The page bridge end to end: the real engine runs the fixture pages, the page's queries travel
// to a stand-in dispatcher and back, native events reach the page's callbacks, and the page's
// window commands act on the hosting window.
class PageBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // queries
    void queryAnswerReachesItsCallback_data();
    void queryAnswerReachesItsCallback();
    void queryAnsweredFromAnotherThread();
    void persistentQueryReceivesSeveralAnswers();
    void plainQueryIsAnsweredOnce();
    void cancelledQueryNeverGetsItsLateAnswer();
    void queriesPendingAtNavigationAreDropped();

    // window commands
    void moveWindowMovesAndSizesTheWindow_data();
    void moveWindowMovesAndSizesTheWindow();
    void malformedMoveWindowIsIgnored_data();
    void malformedMoveWindowIsIgnored();
    void minimiseTogglesAfterTheHook();
    void nearMissesOfMinimiseGoToThePageCommands_data();
    void nearMissesOfMinimiseGoToThePageCommands();

    // iframes
    void framesHaveTheBridge_data();
    void framesHaveTheBridge();
    void frameQueryCanBeCancelled_data();
    void frameQueryCanBeCancelled();
    void frameQueriesAreDroppedWhenTheFrameGoes_data();
    void frameQueriesAreDroppedWhenTheFrameGoes();
    void frameRegistrationFirstWins_data();
    void frameRegistrationFirstWins();
    void topRegistrationFirstWins_data();
    void topRegistrationFirstWins();
    void registrationDiesWithItsFrame_data();
    void registrationDiesWithItsFrame();

    // documents that are not the program's own
    void frameOfAnotherOriginGetsNoBridge();
    void foreignMainPageGetsNoBridge();

    // setMessageCallback registry
    void firstRegistrationWins();
    void reloadAllowsANewRegistration();
    void malformedRegistrationDoesNothing_data();
    void malformedRegistrationDoesNothing();
    void throwingCallbackDoesNotStopLaterEvents();
    void eventsReachOnlyTheMainBrowser();

    // events
    void eventArgumentsKeepTheirTypes_data();
    void eventArgumentsKeepTheirTypes();
    void eventsFromWorkerThreadsArriveInOrder();
    void navStateFollowsHistory();

private:
    bool restoreHomeGeometry();
    bool addFrames();
    QString frameUrl(const QString& kind, const QString& name) const;

    std::unique_ptr<BrowserFixture> m_browser;
    std::unique_ptr<PageServer> m_server;
    // Counted by the beforeMinimise hook installed in initTestCase and zeroed by init, so each
    // test sees only its own minimise commands.
    int m_hookCalls = 0;
    // The window state the hook found on each call, in call order; comparing it with the state
    // afterwards shows whether the hook ran before the window changed.
    QList<Qt::WindowStates> m_statesAtHook;
};

void PageBridgeTest::initTestCase() {
    // The DevTools port is needed by eventsReachOnlyTheMainBrowser, which attaches a
    // DevToolsClient to a popup; without it the whole test case stops here.
    QVERIFY2(TestEnvironment::devtoolsPort() > 0, "no DevTools port");
    // The server serves the same pages folder as the fixture, so a page or frame loaded from it is
    // the same file under another origin; it must listen before any test builds such a URL.
    m_server = std::make_unique<PageServer>(BrowserFixture::pagesFolder());
    QVERIFY(m_server->listen());

    m_browser = std::make_unique<BrowserFixture>(QStringList{QStringLiteral("tst_pagebridge")});
    // Before any browser exists events have nowhere to go and are dropped quietly.
    m_browser->client()->sendDevicesChanged(1);
    // The second event is raised on a worker thread that is joined, and processEvents then runs
    // whatever it queued to the main thread, so both paths are exercised before the check that no
    // browser is current yet.
    std::thread([this] { m_browser->client()->sendDeviceData(QStringLiteral("00")); }).join();
    QCoreApplication::processEvents();
    QVERIFY(!m_browser->client()->currentBrowser());

    // The hook must be in place before the first minimise command; it records the state the window
    // had when called, which minimiseTogglesAfterTheHook compares with the state after.
    m_browser->router()->setBeforeMinimise([this] {
        ++m_hookCalls;
        m_statesAtHook.append(m_browser->window()->windowState());
    });
    // start loads page.html with the query "first"; on failure the fixture's error text becomes
    // the failure message.
    QVERIFY2(m_browser->start(BrowserFixture::pageUrl("page.html", "first")),
             qPrintable(m_browser->error()));
    // Once started, the fixture's page is the browser the ClientHandler sends events to;
    // eventsReachOnlyTheMainBrowser checks that a popup does not replace it.
    QCOMPARE(m_browser->client()->currentBrowser(), m_browser->page());
}

// The browser goes first, while the server it loaded HTTP frames and pages from still exists;
// leaving this to the members' destructors would destroy the server first, as members are
// destroyed in reverse order of declaration.
void PageBridgeTest::cleanupTestCase() {
    m_browser.reset();
    m_server.reset();
}

// Runs before every test. The window comes back first, since window-command tests move and
// minimise it, and reopening page.html gives a fresh document whose query ids start again, whose
// registrations are empty and which holds no frames from an earlier test. The dispatcher record
// and the hook counters are then cleared so counts start at zero.
void PageBridgeTest::init() {
    QVERIFY2(restoreHomeGeometry(), "the window did not return to its place");
    QVERIFY2(m_browser->open("page.html"), qPrintable(m_browser->error()));
    m_browser->queries().clear();
    m_hookCalls = 0;
    m_statesAtHook.clear();
}

// Returns true once the window is visible at kHomeGeometry both as a widget and as a native
// window, or false when QTest::qWaitFor times out. A window left maximised or minimised is first
// returned to no state and shown, so the geometry is applied to a plain, visible window.
bool PageBridgeTest::restoreHomeGeometry() {
    QWidget* window = m_browser->window();
    if (window->windowState() != Qt::WindowNoState) {
        window->setWindowState(Qt::WindowNoState);
        window->show();
    }
    window->setGeometry(kHomeGeometry);
    // The widget and its native window are checked separately because the window system applies
    // the change asynchronously; checking only the widget could pass before the native window has
    // moved.
    return QTest::qWaitFor([window] {
        return window->geometry() == kHomeGeometry && window->isVisible() &&
               window->windowHandle()->geometry() == kHomeGeometry;
    });
}

// Builds the address of frame.html with the document's name in its query. Kind "cross" yields an
// HTTP URL from the server; any other kind yields the file URL in the pages folder, fully encoded.
// For example frameUrl("same", "twin") gives frame.html?name=twin as a file URL.
QString PageBridgeTest::frameUrl(const QString& kind, const QString& name) const {
    const QString query = QStringLiteral("name=") + name;
    return kind == QLatin1String("cross")
               ? m_server->url(QStringLiteral("frame.html?") + query).toString()
               : BrowserFixture::pageUrl("frame.html", query).toString(QUrl::FullyEncoded);
}

// Two file:// frames from the page's own folder ("same", "twin") and one served over HTTP
// ("cross").
bool PageBridgeTest::addFrames() {
    // Adds the three frames in one script. Each frame's document takes its name from the name
    // query of its URL, and that name is the key T.reports files its messages under, as the wait
    // below relies on.
    m_browser->evaluate(
        QStringLiteral("T.addFrame('same', %1); T.addFrame('twin', %2); T.addFrame('cross', %3)")
            .arg(js(frameUrl("same", "same")), js(frameUrl("same", "twin")),
                 js(frameUrl("cross", "cross"))));
    // Fails at once when the script itself failed, and otherwise waits until each frame has
    // reported ready exactly once, so a test can talk to all three.
    return m_browser->error().isEmpty() &&
           m_browser->waitFor(QStringLiteral("T.reports('same', 'ready').length === 1 && "
                                             "T.reports('twin', 'ready').length === 1 && "
                                             "T.reports('cross', 'ready').length === 1"));
}

// --- queries ---------------------------------------------------------------------------------

void PageBridgeTest::queryAnswerReachesItsCallback_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expectedRecord");  // {success: [...], failure: [[code, text]...]}

    QTest::newRow("success") << "echo hello"
                             << R"({"success":["echo:echo hello"],"failure":[]})";
    // Non-ASCII letters, quotes, backslashes, control characters and JSON-like text must cross the
    // bridge unchanged in both directions.
    QTest::newRow("success text kept exactly")
        << "echo Grüße ✓ \"quoted\" \\ back\nslash\t{json}"
        << R"({"success":["echo:echo Grüße ✓ \"quoted\" \\ back\nslash\t{json}"],"failure":[]})";
    QTest::newRow("failure") << "fail"
                             << R"({"success":[],"failure":[[0,"nope"]]})";
    QTest::newRow("failure with negative code") << "fail:-5:bad thing"
                                                << R"({"success":[],"failure":[[-5,"bad thing"]]})";
    QTest::newRow("failure with empty message") << "fail:404:"
                                                << R"({"success":[],"failure":[[404,""]]})";
    QTest::newRow("failure message with colons") << "fail:7:a: b: c"
                                                 << R"({"success":[],"failure":[[7,"a: b: c"]]})";
}

void PageBridgeTest::queryAnswerReachesItsCallback() {
    QFETCH(QString, request);
    QFETCH(QString, expectedRecord);

    // T.query returns the page's numeric id for the query, which indexes its record in T.queries.
    EVAL(id, QStringLiteral("T.query(%1)").arg(js(request)));
    QVERIFY(id.isDouble());
    const QString record = QStringLiteral("T.queries[%1]").arg(id.toInt());
    // Waits for any answer, success or failure, so the same wait serves every row.
    WAIT_FOR(record + ".success.length + " + record + ".failure.length > 0");
    SYNC();  // a second answer would have arrived by now
    EVAL(actual, record);
    QCOMPARE(actual, QJsonValue(QJsonDocument::fromJson(expectedRecord.toUtf8()).object()));
    QCOMPARE(m_browser->queries().count(request), 1);
}

void PageBridgeTest::queryAnsweredFromAnotherThread() {
    EVAL(id, "T.query('hold thread')");
    QTRY_VERIFY(m_browser->queries().held("hold thread"));
    const QueryCallbackPtr callback = m_browser->queries().held("hold thread");
    // The answer is given on a worker thread that is joined before the wait, so the bridge must
    // carry it to the page from outside the main thread.
    std::thread([callback] { callback->Success(QStringLiteral("from a worker")); }).join();
    WAIT_FOR(QStringLiteral("T.queries[%1].success[0] === 'from a worker'").arg(id.toInt()));
    // A plain query ends with its one answer, so the callback reports itself inactive afterwards.
    QVERIFY(!callback->isActive());
}

void PageBridgeTest::persistentQueryReceivesSeveralAnswers() {
    // The second argument to T.query marks the query persistent, which the native callback reports
    // through isPersistent.
    EVAL(id, "T.query('hold persistent', true)");
    const QString record = QStringLiteral("T.queries[%1]").arg(id.toInt());
    QTRY_VERIFY(m_browser->queries().held("hold persistent"));
    const QueryCallbackPtr callback = m_browser->queries().held("hold persistent");
    QVERIFY(callback->isPersistent());

    // Three successes in a row must all arrive, in order, and leave the callback active.
    callback->Success("one");
    callback->Success("two");
    callback->Success("three");
    WAIT_FOR(record + ".success.length === 3");
    QVERIFY(callback->isActive());

    // A failure ends it: nothing after it arrives.
    callback->Failure(7, "end");
    callback->Success("after the end");
    callback->Failure(8, "again");
    // isActive is false right after the failure, with no wait, and the success and failure sent
    // after it are never delivered.
    QVERIFY(!callback->isActive());
    SYNC();
    EVAL(actual, record);
    QCOMPARE(actual, parseJson(R"({"success":["one","two","three"],"failure":[[7,"end"]]})"));
    // Nothing remains pending in the bridge once the query has ended.
    QCOMPARE(m_browser->page()->bridge()->pendingCount(), 0);
}

void PageBridgeTest::plainQueryIsAnsweredOnce() {
    EVAL(id, "T.query('hold plain')");
    QTRY_VERIFY(m_browser->queries().held("hold plain"));
    const QueryCallbackPtr callback = m_browser->queries().held("hold plain");
    QVERIFY(!callback->isPersistent());
    // Only the first answer of a plain query counts; the second success and the failure after it
    // must both be dropped.
    callback->Success("first");
    callback->Success("second");
    callback->Failure(3, "third");
    SYNC();
    EVAL(actual, QStringLiteral("T.queries[%1]").arg(id.toInt()));
    QCOMPARE(actual, parseJson(R"({"success":["first"],"failure":[]})"));
    QCOMPARE(m_browser->page()->bridge()->pendingCount(), 0);
}

void PageBridgeTest::cancelledQueryNeverGetsItsLateAnswer() {
    EVAL(id, "T.query('hold cancel', true)");
    QTRY_VERIFY(m_browser->queries().held("hold cancel"));
    const QueryCallbackPtr callback = m_browser->queries().held("hold cancel");
    // While held, the query is the bridge's only pending entry.
    QCOMPARE(m_browser->page()->bridge()->pendingCount(), 1);

    // cefQueryCancel is the page-side cancel, called with the id T.query returned.
    RUN(QStringLiteral("cefQueryCancel(%1)").arg(id.toInt()));
    QTRY_VERIFY(!callback->isActive());  // native code has seen the cancel
    QCOMPARE(m_browser->page()->bridge()->pendingCount(), 0);
    // Answers after the cancel go nowhere: the record stays empty on both lists.
    callback->Success("late");
    callback->Failure(3, "late failure");
    SYNC();
    EVAL(actual, QStringLiteral("T.queries[%1]").arg(id.toInt()));
    QCOMPARE(actual, parseJson(R"({"success":[],"failure":[]})"));
    // Cancelling an unknown or finished query is harmless.
    RUN(QStringLiteral("cefQueryCancel(%1); cefQueryCancel(12345)").arg(id.toInt()));
    // The sync round trip after the stray cancels shows the bridge still answers queries.
    SYNC();
}

void PageBridgeTest::queriesPendingAtNavigationAreDropped() {
    // A query held on the old document; opening page.html again replaces that document while the
    // query is pending.
    EVAL(oldId, "T.query('hold old page')");
    QTRY_VERIFY(m_browser->queries().held("hold old page"));
    const QueryCallbackPtr oldCallback = m_browser->queries().held("hold old page");

    QVERIFY2(m_browser->open("page.html"), qPrintable(m_browser->error()));
    // By the time open returns, the navigation has already ended the old callback.
    QVERIFY(!oldCallback->isActive());

    // The new document numbers its queries from the start again: the old answer must not be
    // taken for the new query with the same id.
    EVAL(newId, "T.query('hold new page')");
    QCOMPARE(newId, oldId);
    QTRY_VERIFY(m_browser->queries().held("hold new page"));
    const QueryCallbackPtr newCallback = m_browser->queries().held("hold new page");
    oldCallback->Success("late answer for the old page");
    oldCallback->Failure(1, "late failure for the old page");
    SYNC();
    EVAL(record, QStringLiteral("T.queries[%1]").arg(newId.toInt()));
    QCOMPARE(record, parseJson(R"({"success":[],"failure":[]})"));

    // The new callback still works, so the empty record above is not explained by a bridge that
    // had stopped answering.
    newCallback->Success("fresh");
    WAIT_FOR(QStringLiteral("T.queries[%1].success[0] === 'fresh'").arg(newId.toInt()));
}

// --- window commands -------------------------------------------------------------------------

void PageBridgeTest::moveWindowMovesAndSizesTheWindow_data() {
    // Rows give the command text, the window state to start from and the frame geometry expected
    // after. The numbers may be separated by commas or blanks, carry + or - signs, follow a colon
    // and be followed by other text. In a plain state the first two numbers shift the window from
    // its home corner: "moveWindow -15 +25 420 330" gives QRect(85, 125, 420, 330).
    QTest::addColumn<QString>("request");
    QTest::addColumn<Qt::WindowState>("startState");
    QTest::addColumn<QRect>("expected");

    const QPoint home = kHomeGeometry.topLeft();
    QTest::newRow("commas") << "moveWindow 10,20,300,400" << Qt::WindowNoState
                            << QRect(home + QPoint(10, 20), QSize(300, 400));
    QTest::newRow("blanks and signs") << "moveWindow -15 +25 420 330" << Qt::WindowNoState
                                      << QRect(home + QPoint(-15, 25), QSize(420, 330));
    QTest::newRow("other separator, trailing text")
        << "moveWindow:5,-5,500,350 px" << Qt::WindowNoState
        << QRect(home + QPoint(5, -5), QSize(500, 350));
    // A maximised or minimised window is restored at its top-left corner with the new size.
    QTest::newRow("maximised") << "moveWindow 10,20,300,400" << Qt::WindowMaximized
                               << QRect(home, QSize(300, 400));
    QTest::newRow("minimised") << "moveWindow 10,20,300,400" << Qt::WindowMinimized
                               << QRect(home, QSize(300, 400));
}

void PageBridgeTest::moveWindowMovesAndSizesTheWindow() {
    QFETCH(QString, request);
    QFETCH(Qt::WindowState, startState);
    QFETCH(QRect, expected);

    QWidget* window = m_browser->window();
    // Non-plain rows first put the window into that state and wait until the widget reports it.
    if (startState != Qt::WindowNoState) {
        window->setWindowState(startState);
        QTRY_COMPARE(window->windowState(), Qt::WindowStates(startState));
    }
    EVAL(id, QStringLiteral("T.query(%1)").arg(js(request)));
    // A moveWindow command is answered by the bridge itself with one empty success.
    WAIT_FOR(QStringLiteral("T.queries[%1].success.length === 1").arg(id.toInt()));
    EVAL(record, QStringLiteral("T.queries[%1]").arg(id.toInt()));
    QCOMPARE(record, parseJson(R"({"success":[""],"failure":[]})"));

    // The command always leaves the window in no state, even when it started maximised or
    // minimised.
    QCOMPARE(window->windowState(), Qt::WindowStates(Qt::WindowNoState));
    // QTRY is needed because geometry settles asynchronously; both the widget's frame geometry and
    // the native window's geometry must reach the expected rectangle.
    QTRY_COMPARE(window->frameGeometry(), expected);
    QTRY_COMPARE(window->windowHandle()->geometry(), expected);
    QVERIFY(window->isVisible());
    // Window commands never reach the dispatcher.
    QVERIFY(!m_browser->queries().requests().contains(request));
}

void PageBridgeTest::malformedMoveWindowIsIgnored_data() {
    // Anything but exactly four numbers, or a number with a letter in it, makes the command
    // invalid; the rows cover too few, too many, a bad digit and no numbers at all.
    QTest::addColumn<QString>("request");
    QTest::newRow("three numbers") << "moveWindow 10,20,300";
    QTest::newRow("five numbers") << "moveWindow 10,20,300,400,500";
    QTest::newRow("letter among them") << "moveWindow 10,2x,300,400";
    QTest::newRow("name only") << "moveWindow";
}

// A malformed command gets no answer of either kind, leaves the window at home and is not passed
// to the dispatcher; the SYNC round trip gives any stray answer time to arrive first.
void PageBridgeTest::malformedMoveWindowIsIgnored() {
    QFETCH(QString, request);
    QWidget* window = m_browser->window();
    EVAL(id, QStringLiteral("T.query(%1)").arg(js(request)));
    SYNC();
    EVAL(record, QStringLiteral("T.queries[%1]").arg(id.toInt()));
    QCOMPARE(record, parseJson(R"({"success":[],"failure":[]})"));
    QCOMPARE(window->frameGeometry(), kHomeGeometry);
    QCOMPARE(window->windowHandle()->geometry(), kHomeGeometry);
    QVERIFY(!m_browser->queries().requests().contains(request));
}

// The same command twice: the first minimises, the second restores, and the hook runs before each
// change.
void PageBridgeTest::minimiseTogglesAfterTheHook() {
    QWidget* window = m_browser->window();
    EVAL(first, QStringLiteral("T.query(%1)").arg(js(kMinimise)));
    WAIT_FOR(QStringLiteral("T.queries[%1].success.length === 1").arg(first.toInt()));
    EVAL(firstRecord, QStringLiteral("T.queries[%1]").arg(first.toInt()));
    QCOMPARE(firstRecord, parseJson(R"({"success":[""],"failure":[]})"));
    QVERIFY(window->windowState() & Qt::WindowMinimized);
    QCOMPARE(m_hookCalls, 1);
    QCOMPARE(m_statesAtHook.at(0), Qt::WindowStates(Qt::WindowNoState));  // hook ran first

    EVAL(second, QStringLiteral("T.query(%1)").arg(js(kMinimise)));
    WAIT_FOR(QStringLiteral("T.queries[%1].success.length === 1").arg(second.toInt()));
    EVAL(secondRecord, QStringLiteral("T.queries[%1]").arg(second.toInt()));
    QCOMPARE(secondRecord, parseJson(R"({"success":[""],"failure":[]})"));
    // After the second command the window is no longer minimised and is visible again.
    QVERIFY(!(window->windowState() & Qt::WindowMinimized));
    QVERIFY(window->isVisible());
    QCOMPARE(m_hookCalls, 2);
    // At the second hook call the window was still minimised, so again the hook ran before the
    // change.
    QVERIFY(m_statesAtHook.at(1) & Qt::WindowMinimized);
    // Neither command reached the dispatcher.
    QVERIFY(!m_browser->queries().requests().contains(kMinimise));
}

void PageBridgeTest::nearMissesOfMinimiseGoToThePageCommands_data() {
    // Each row differs from kMinimise only by a blank, a newline or an extra member, and the
    // bridge does not take any of them for the command.
    QTest::addColumn<QString>("request");
    QTest::newRow("space after the colon") << R"({"funcname": "minisizeWindow"})";
    QTest::newRow("leading blank") << R"( {"funcname":"minisizeWindow"})";
    QTest::newRow("trailing newline") << "{\"funcname\":\"minisizeWindow\"}\n";
    QTest::newRow("another member") << R"({"funcname":"minisizeWindow","x":1})";
}

// A near miss is an ordinary request: the dispatcher sees it once and holds it, the hook is not
// called, the window stays plain and the page gets no answer.
void PageBridgeTest::nearMissesOfMinimiseGoToThePageCommands() {
    QFETCH(QString, request);
    EVAL(id, QStringLiteral("T.query(%1)").arg(js(request)));
    QTRY_COMPARE(m_browser->queries().count(request), 1);
    QVERIFY(m_browser->queries().held(request));
    QCOMPARE(m_hookCalls, 0);
    QCOMPARE(m_browser->window()->windowState(), Qt::WindowStates(Qt::WindowNoState));
    SYNC();
    EVAL(record, QStringLiteral("T.queries[%1]").arg(id.toInt()));
    QCOMPARE(record, parseJson(R"({"success":[],"failure":[]})"));
}

// --- iframes ---------------------------------------------------------------------------------

void PageBridgeTest::framesHaveTheBridge_data() {
    // Only the frame loaded from the page's own folder is a row; the frame served over HTTP is
    // covered by frameOfAnotherOriginGetsNoBridge.
    QTest::addColumn<QString>("frame");
    QTest::newRow("frame from the page's folder") << "same";
}

void PageBridgeTest::framesHaveTheBridge() {
    QFETCH(QString, frame);
    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    // On ready, the frame reports the types of its three bridge functions.
    EVAL(api, QStringLiteral("T.reports(%1, 'ready')[0].api").arg(js(frame)));
    QCOMPARE(api, parseJson(R"(["function","function","function"])"));

    const QString echo = QStringLiteral("echo from ") + frame;
    const QString failure = QStringLiteral("fail:-9:failure in ") + frame;
    // T.tell posts an instruction to the named frame; the tags set here let the frame's reports be
    // matched to each query.
    RUN(QStringLiteral("T.tell(%1, {op: 'query', request: %2, tag: 'ok'});"
                       "T.tell(%1, {op: 'query', request: %3, tag: 'bad'})")
            .arg(js(frame), js(echo), js(failure)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'success', 'ok').length === 1 && "
                            "T.reports(%1, 'failure', 'bad').length === 1")
                 .arg(js(frame)));
    // SYNC gives any duplicated answer time to arrive before the answers are counted.
    SYNC();
    EVAL(success, QStringLiteral("T.reports(%1, 'success', 'ok')[0].text").arg(js(frame)));
    QCOMPARE(success.toString(), QStringLiteral("echo:") + echo);
    EVAL(failed, QStringLiteral("(r => [r.code, r.text])(T.reports(%1, 'failure', 'bad')[0])")
                     .arg(js(frame)));
    QCOMPARE(failed, QJsonValue(QJsonArray{-9, QStringLiteral("failure in ") + frame}));
    // Each answer reached only the frame that asked, once.
    EVAL(answers, "T.frames.filter(m => m.kind === 'success' || m.kind === 'failure').length");
    QCOMPARE(answers.toInt(), 2);
}

void PageBridgeTest::frameQueryCanBeCancelled_data() {
    // Reuses the rows of framesHaveTheBridge.
    framesHaveTheBridge_data();
}

void PageBridgeTest::frameQueryCanBeCancelled() {
    QFETCH(QString, frame);
    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    const QString request = QStringLiteral("hold cancel in ") + frame;
    // A persistent query from the frame, so it stays active after its first answer and only the
    // cancel ends it.
    RUN(QStringLiteral("T.tell(%1, {op: 'query', request: %2, tag: 'held', persistent: true})")
            .arg(js(frame), js(request)));
    QTRY_VERIFY(m_browser->queries().held(request));
    const QueryCallbackPtr callback = m_browser->queries().held(request);
    callback->Success("before cancel");
    WAIT_FOR(QStringLiteral("T.reports(%1, 'success', 'held').length === 1").arg(js(frame)));

    // The frame cancels the query it tagged "held"; the native callback must then turn inactive.
    RUN(QStringLiteral("T.tell(%1, {op: 'cancel', tag: 'held'})").arg(js(frame)));
    QTRY_VERIFY(!callback->isActive());
    // A success sent after the cancel must never reach the frame.
    callback->Success("after cancel");
    // The frame then makes a new echo query; waiting for its answer gives the late success time to
    // show up if it were going to.
    RUN(QStringLiteral("T.tell(%1, {op: 'query', request: 'echo after', tag: 'after'})")
            .arg(js(frame)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'success', 'after').length === 1").arg(js(frame)));
    EVAL(held, QStringLiteral("T.reports(%1, 'success', 'held').map(r => r.text)").arg(js(frame)));
    // Only the answer given before the cancel was reported.
    QCOMPARE(held, parseJson(R"(["before cancel"])"));
}

void PageBridgeTest::frameQueriesAreDroppedWhenTheFrameGoes_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("remove");  // else navigate
    // Both rows use the frame from the page's own folder; only the way the frame goes differs.
    QTest::newRow("removed") << "same" << true;
    QTest::newRow("navigated") << "same" << false;
}

void PageBridgeTest::frameQueriesAreDroppedWhenTheFrameGoes() {
    QFETCH(QString, frame);
    QFETCH(bool, remove);
    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    const QString request = QStringLiteral("hold in ") + frame;
    // A plain query from the frame, held by the dispatcher so it is still pending when the frame
    // goes.
    RUN(QStringLiteral("T.tell(%1, {op: 'query', request: %2, tag: 'held'})")
            .arg(js(frame), js(request)));
    QTRY_VERIFY(m_browser->queries().held(request));
    const QueryCallbackPtr callback = m_browser->queries().held(request);
    QVERIFY(callback->isActive());

    // The navigated frame's new document is named with a 2 appended, here "same2", so its ready
    // report is told apart from the old one's.
    const QString next = frame + QStringLiteral("2");
    if (remove) {
        RUN(QStringLiteral("T.removeFrame(%1)").arg(js(frame)));
        // A removed cross-origin frame unloads in its own process, in no order with the tests'
        // own messages; this is meant to take a few milliseconds.
        QTRY_VERIFY_WITH_TIMEOUT(!callback->isActive(), 2000);
    } else {
        RUN(QStringLiteral("T.tell(%1, {op: 'navigate', url: %2})")
                .arg(js(frame), js(frameUrl(frame, next))));
        // The old document's goodbye reaches the top before the new one's first report, and
        // the top passes it on to native code before the sync query.
        WAIT_FOR(QStringLiteral("T.reports(%1, 'ready').length === 1").arg(js(next)));
        SYNC();
        QVERIFY(!callback->isActive());
    }
    // Either way the bridge no longer counts the frame's query as pending.
    QCOMPARE(m_browser->page()->bridge()->pendingCount(), 0);
    callback->Success("too late");  // has no effect and does not throw
    SYNC();
    // No frame reported a success, so the late answer went nowhere.
    EVAL(answers, "T.frames.filter(m => m.kind === 'success').length");
    QCOMPARE(answers.toInt(), 0);
}

void PageBridgeTest::frameRegistrationFirstWins_data() {
    framesHaveTheBridge_data();
}

void PageBridgeTest::frameRegistrationFirstWins() {
    QFETCH(QString, frame);
    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    // The frame registers first for devicesChanged; setMessageCallback gives back nothing there,
    // which the frame reports as the text "undefined".
    RUN(QStringLiteral("T.tell(%1, {op: 'register', name: 'devicesChanged', tag: 'frame'})")
            .arg(js(frame)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'registered', 'frame').length === 1").arg(js(frame)));
    EVAL(returned,
         QStringLiteral("T.reports(%1, 'registered', 'frame')[0].returned").arg(js(frame)));
    QCOMPARE(returned.toString(), QStringLiteral("undefined"));

    // Registered later in the top frame and in the other frame: both ignored.
    const QString other = QStringLiteral("twin");
    // Both later registrations, in the top page and in the twin frame, come after the frame's and
    // must be ignored.
    RUN(QStringLiteral("T.listen('devicesChanged', 'top');"
                       "T.tell(%1, {op: 'register', name: 'devicesChanged', tag: 'other'})")
            .arg(js(other)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'registered', 'other').length === 1").arg(js(other)));

    m_browser->client()->sendDevicesChanged(11);
    m_browser->client()->sendDevicesChanged(12);
    // Both events reach the registered frame, in order, with their numbers as arguments.
    WAIT_FOR(QStringLiteral("T.reports(%1, 'event', 'frame').length === 2").arg(js(frame)));
    EVAL(args, QStringLiteral("T.reports(%1, 'event', 'frame').map(r => r.args)").arg(js(frame)));
    QCOMPARE(args, parseJson("[[11],[12]]"));
    // A callback of the top frame would have run before the events were passed on. The top
    // passes messages on to the other frame in order, so an event wrongly passed to it arrives
    // before the answer to a query it makes now.
    RUN(QStringLiteral("T.tell(%1, {op: 'query', request: 'echo other', tag: 'sync'})")
            .arg(js(other)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'success', 'sync').length === 1").arg(js(other)));
    // T.log in the top page holds every event the top's callbacks received; it must stay empty.
    EVAL(topEvents, "T.log.length");
    QCOMPARE(topEvents.toInt(), 0);
    EVAL(otherEvents, QStringLiteral("T.reports(%1, 'event').length").arg(js(other)));
    QCOMPARE(otherEvents.toInt(), 0);
}

void PageBridgeTest::topRegistrationFirstWins_data() {
    framesHaveTheBridge_data();
}

void PageBridgeTest::topRegistrationFirstWins() {
    QFETCH(QString, frame);
    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    // The top registers onDeviceData first and gets undefined back.
    EVAL(returned, "String(T.listen('onDeviceData', 'top'))");
    QCOMPARE(returned.toString(), QStringLiteral("undefined"));
    // The frame then tries onDeviceData, which must be refused, and registers devicesChanged under
    // the tag "marker", which succeeds since nobody holds that name.
    RUN(QStringLiteral("T.tell(%1, {op: 'register', name: 'onDeviceData', tag: 'late'});"
                       "T.tell(%1, {op: 'register', name: 'devicesChanged', tag: 'marker'})")
            .arg(js(frame)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'registered', 'marker').length === 1").arg(js(frame)));

    // The device data goes first and devicesChanged second, so the marker event reaching the frame
    // comes after any wrongly routed device data.
    m_browser->client()->sendDeviceData(QStringLiteral("00112233445566ff"));
    m_browser->client()->sendDevicesChanged(3);
    WAIT_FOR("T.events('onDeviceData').length === 1");
    // Events are passed on to a frame in order: once the marker is there, a wrongly
    // delivered onDeviceData would be too.
    WAIT_FOR(QStringLiteral("T.reports(%1, 'event', 'marker').length === 1").arg(js(frame)));
    EVAL(topArgs, "T.events('onDeviceData')[0].args");
    // The top receives the text unchanged as its single argument.
    QCOMPARE(topArgs, parseJson(R"(["00112233445566ff"])"));
    EVAL(late, QStringLiteral("T.reports(%1, 'event', 'late').length").arg(js(frame)));
    QCOMPARE(late.toInt(), 0);
}

void PageBridgeTest::registrationDiesWithItsFrame_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("remove");           // else navigate
    QTest::addColumn<bool>("topTriedEarlier");  // the top registered while the frame held it
    QTest::addColumn<bool>("frameRegistersAgain");

    // The rows cover removal and navigation, each with and without an earlier refused attempt by
    // the top, plus a navigation after which the new document registers the same name itself.
    QTest::newRow("same origin removed") << "same" << true << false << false;
    QTest::newRow("same origin removed, top tried earlier") << "same" << true << true << false;
    QTest::newRow("same origin navigated") << "same" << false << false << false;
    QTest::newRow("same origin navigated, top tried earlier") << "same" << false << true << false;
    QTest::newRow("same origin navigated, new document registers")
        << "same" << false << false << true;
}

void PageBridgeTest::registrationDiesWithItsFrame() {
    QFETCH(QString, frame);
    QFETCH(bool, remove);
    QFETCH(bool, topTriedEarlier);
    QFETCH(bool, frameRegistersAgain);

    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    // Events for this callback follow the ones under test and tell that those have been handled.
    RUN("T.listen('macroItem', 'marker')");
    RUN(QStringLiteral("T.tell(%1, {op: 'register', name: 'devicesChanged', tag: 'old'})")
            .arg(js(frame)));
    WAIT_FOR(QStringLiteral("T.reports(%1, 'registered', 'old').length === 1").arg(js(frame)));
    // This top registration comes while the frame holds the name and is refused; the rows then
    // show it is not kept for later.
    if (topTriedEarlier)
        RUN("T.listen('devicesChanged', 'ignored')");
    // One event proves the frame's registration works before the frame goes.
    m_browser->client()->sendDevicesChanged(1);
    WAIT_FOR(QStringLiteral("T.reports(%1, 'event', 'old').length === 1").arg(js(frame)));

    const QString next = frame + QStringLiteral("2");
    if (remove) {
        RUN(QStringLiteral("T.removeFrame(%1)").arg(js(frame)));
    } else {
        RUN(QStringLiteral("T.tell(%1, {op: 'navigate', url: %2})")
                .arg(js(frame), js(frameUrl(frame, next))));
        // Navigation is complete once the new document, named next, reports ready.
        WAIT_FOR(QStringLiteral("T.reports(%1, 'ready').length === 1").arg(js(next)));
    }

    // The new document registers devicesChanged and onDeviceData; its reports arrive under next,
    // not under frame.
    if (frameRegistersAgain) {
        RUN(QStringLiteral("T.tell(%1, {op: 'register', name: 'devicesChanged', tag: 'new'})")
                .arg(js(frame)));
        RUN(QStringLiteral("T.tell(%1, {op: 'register', name: 'onDeviceData', tag: 'marker'})")
                .arg(js(frame)));
        WAIT_FOR(
            QStringLiteral("T.reports(%1, 'registered', 'marker').length === 1").arg(js(next)));
        // devicesChanged is sent before the device data, so the marker's event shows the first has
        // been handled.
        m_browser->client()->sendDevicesChanged(2);
        m_browser->client()->sendDeviceData("00");
        WAIT_FOR(QStringLiteral("T.reports(%1, 'event', 'marker').length === 1").arg(js(next)));
        EVAL(args, QStringLiteral("T.reports(%1, 'event', 'new').map(r => r.args)").arg(js(next)));
        // The new document's registration receives only the event sent after it registered.
        QCOMPARE(args, parseJson("[[2]]"));
        return;
    }

    // The registration made now in the top frame is the one that counts.
    RUN("T.listen('devicesChanged', 'after')");
    // The macroItem event after it reaches the top's marker callback and closes the sequence.
    m_browser->client()->sendDevicesChanged(2);
    m_browser->client()->sendMacroItem("", "", "", "");
    WAIT_FOR("T.events('macroItem').length === 1");
    // Only the "after" registration received the event; the refused "ignored" attempt from earlier
    // did not come to life when the frame went.
    EVAL(received, "T.events('devicesChanged')");
    QCOMPARE(compact(received),
             compact(parseJson(R"([{"name":"devicesChanged","tag":"after","args":[2]}])")));
    // Frames reported exactly one event in all: the first one, to the old registration.
    EVAL(oldEvents, QStringLiteral("T.frames.filter(m => m.kind === 'event').length"));
    QCOMPARE(oldEvents.toInt(), 1);
}

// --- documents that are not the program's own ----------------------------------------------

// A frame served from elsewhere has no bridge functions, and what it forges in the bridge's own
// messages is refused: its query never reaches native code's dispatcher and its registration
// never receives an event.
void PageBridgeTest::frameOfAnotherOriginGetsNoBridge() {
    QVERIFY2(addFrames(), qPrintable(m_browser->error()));
    // The frame from the server reports all three bridge functions as undefined.
    EVAL(api, "T.reports('cross', 'ready')[0].api");
    QCOMPARE(api, parseJson(R"(["undefined","undefined","undefined"])"));

    // queryRefused fires for each message the bridge refuses; its first argument must contain the
    // server's host, checked below.
    QSignalSpy refused(m_browser->page()->bridge(), &QueryBridge::queryRefused);
    // The top registers devicesChanged first, so that event is sent to the page; the frame then
    // forges a query and a registration in the bridge's own message form.
    RUN("T.listen('devicesChanged', 'top');"
        "T.tell('cross', {op: 'forge', request: 'echo forged by a frame', name: "
        "'devicesChanged'})");
    // Exactly one refusal; it is counted again at the end to show no later message added another.
    QTRY_COMPARE(refused.size(), 1);
    QVERIFY2(refused.first().first().toString().contains(m_server->url("").host()),
             qPrintable(refused.first().first().toString()));
    m_browser->client()->sendDevicesChanged(31);
    WAIT_FOR("T.events('devicesChanged').length === 1");
    // Messages from the top reach the frame in order: a leaked event would come before this.
    RUN("T.tell('cross', {op: 'ping', tag: 'after'})");
    WAIT_FOR("T.reports('cross', 'pong', 'after').length === 1");
    // Any bridge message the frame received would be reported under this kind; the list must be
    // empty.
    EVAL(leaked, "T.reports('cross', 'bridge message')");
    QCOMPARE(leaked, parseJson("[]"));
    SYNC();
    // The forged echo never reached the dispatcher.
    QCOMPARE(m_browser->queries().count(QStringLiteral("echo forged by a frame")), 0);
    QCOMPARE(refused.size(), 1);
}

// A page from elsewhere in the main frame gets neither function, and writing queries to the
// channel by hand gets it nothing: native code refuses them and sends it no events.
void PageBridgeTest::foreignMainPageGetsNoBridge() {
    QueryBridge* bridge = m_browser->page()->bridge();
    QSignalSpy refused(bridge, &QueryBridge::queryRefused);
    QSignalSpy events(bridge, &QueryBridge::nativeEvent);
    const QUrl foreign = m_server->url(QStringLiteral("page.html?foreign=1"));
    QVERIFY2(m_browser->openUrl(foreign), qPrintable(m_browser->error()));
    // The fixture reports the server's page as not trusted, which is the condition this test
    // depends on.
    QVERIFY(!m_browser->page()->showsTrustedDocument());
    EVAL(
        api,
        "[typeof window.cefQuery, typeof window.cefQueryCancel, typeof window.setMessageCallback]");
    QCOMPARE(api, parseJson(R"(["undefined","undefined","undefined"])"));

    // The script speaks the QWebChannel transport protocol directly: message type 3 asks for the
    // published objects, the reply of type 10 with id 1 describes them, type 7 connects to a
    // signal and type 9 sets a property. It finds the bridge's request property and nativeEvent
    // signal by name, connects to the signal and writes two requests, one naming its own address
    // and one naming the page URL from the pages folder. window.forged records the outcome, with
    // failure left empty when every step ran.
    RUN(QStringLiteral(R"JS(
        (function () {
            window.forged = {ready: false, failure: '', messages: []};
            if (typeof qt !== 'object' || !qt || !qt.webChannelTransport) {
                forged.failure = 'no transport';
                forged.ready = true;
                return;
            }
            const transport = qt.webChannelTransport;
            transport.onmessage = function (message) {
                const data = JSON.parse(message.data);
                forged.messages.push(data);
                if (data.type !== 10 || data.id !== 1) {
                    return;
                }
                const bridge = data.data.zelkBridge;
                if (!bridge) {
                    forged.failure = 'no bridge object';
                    forged.ready = true;
                    return;
                }
                const request = bridge.properties.find(p => p[1] === 'request');
                const nativeEvent = bridge.signals.find(s => s[0] === 'nativeEvent');
                transport.send(JSON.stringify({type: 7, object: 'zelkBridge',
                                               signal: nativeEvent[1]}));
                transport.send(JSON.stringify({type: 9, object: 'zelkBridge',
                                               property: request[0],
                                               value: ['forged', 1, 'echo forged', false,
                                                       location.href]}));
                transport.send(JSON.stringify({type: 9, object: 'zelkBridge',
                                               property: request[0],
                                               value: ['forged', 2, 'echo forged', false,
                                                       %1]}));
                forged.ready = true;
            };
            transport.send(JSON.stringify({type: 3, id: 1}));
        })())JS")
            .arg(js(BrowserFixture::pageUrl("page.html").toString(QUrl::FullyEncoded))));
    WAIT_FOR("window.forged.ready");
    EVAL(failure, "forged.failure");
    // An empty failure text means the transport, the bridge object and its members were all found,
    // so the refusals below are not due to the script stopping early.
    QCOMPARE(failure.toString(), QString());
    // Both writes, the one naming a trusted frame too, are refused.
    QTRY_COMPARE(refused.size(), 2);
    // Neither write reached the dispatcher or left a pending query.
    QCOMPARE(m_browser->queries().count(QStringLiteral("echo forged")), 0);
    QCOMPARE(bridge->pendingCount(), 0);

    events.clear();  // the old document heard of the navigation's start
    // Events sent now must not be emitted as nativeEvent for the foreign document; the spy is
    // checked at once after the sends.
    m_browser->client()->sendDevicesChanged(41);
    m_browser->client()->sendDeviceData(QStringLiteral("0011223344556677"));
    QCOMPARE(events.size(), 0);
}

// --- setMessageCallback registry -------------------------------------------------------------

void PageBridgeTest::firstRegistrationWins() {
    // Both calls return undefined, even though only the first registration is kept.
    EVAL(returned,
         "[T.listen('devicesChanged', 'first'), T.listen('devicesChanged', 'second')]"
         ".map(String)");
    QCOMPARE(returned, parseJson(R"(["undefined","undefined"])"));
    m_browser->client()->sendDevicesChanged(2);
    m_browser->client()->sendDevicesChanged(3);
    // Two events, both to "first"; a kept "second" would have added more entries.
    WAIT_FOR("T.log.length === 2");
    // SYNC gives any extra entry time to arrive before the log is read.
    SYNC();
    EVAL(log, "T.log");
    QCOMPARE(compact(log),
             compact(parseJson(R"([{"name":"devicesChanged","tag":"first","args":[2]},)"
                               R"({"name":"devicesChanged","tag":"first","args":[3]}])")));
}

void PageBridgeTest::reloadAllowsANewRegistration() {
    // window.beforeReload marks the old document; the reloaded document lacks it, which the wait
    // below uses to tell the two apart.
    RUN("T.listen('devicesChanged', 'before reload'); window.beforeReload = true");
    m_browser->client()->sendDevicesChanged(1);
    WAIT_FOR("T.log.length === 1");

    m_browser->view()->reload();
    WAIT_FOR("!window.beforeReload && document.readyState === 'complete' && !!window.T");
    // settle must succeed before the new document is used; on failure the fixture's error text is
    // shown.
    QVERIFY2(m_browser->settle(), qPrintable(m_browser->error()));
    EVAL(api, "typeof window.setMessageCallback");
    // The bridge function is installed again in the reloaded document.
    QCOMPARE(api.toString(), QStringLiteral("function"));
    RUN("T.listen('devicesChanged', 'after reload')");
    m_browser->client()->sendDevicesChanged(4);
    // T.log starts empty in the new document, so its one entry is the event sent after the new
    // registration.
    WAIT_FOR("T.log.length === 1");
    EVAL(tag, "T.log[0].tag + ' ' + JSON.stringify(T.log[0].args)");
    QCOMPARE(tag.toString(), QStringLiteral("after reload [4]"));
}

void PageBridgeTest::malformedRegistrationDoesNothing_data() {
    // Every row breaks the rule of exactly two arguments, a primitive string name and then a
    // function: wrong counts, including an explicit third undefined, a number or a String object
    // as name, a string or null in place of the function, and the two swapped.
    QTest::addColumn<QString>("call");
    const QString fn = QStringLiteral("args => T.log.push({tag: 'malformed', args: args})");
    QTest::newRow("no arguments") << QStringLiteral("setMessageCallback()");
    QTest::newRow("one argument") << QStringLiteral("setMessageCallback('devicesChanged')");
    QTest::newRow("three arguments")
        << QStringLiteral("setMessageCallback('devicesChanged', %1, 'extra')").arg(fn);
    QTest::newRow("three arguments, last undefined")
        << QStringLiteral("setMessageCallback('devicesChanged', %1, undefined)").arg(fn);
    QTest::newRow("number as name") << QStringLiteral("setMessageCallback(5, %1)").arg(fn);
    QTest::newRow("String object as name")
        << QStringLiteral("setMessageCallback(new String('devicesChanged'), %1)").arg(fn);
    QTest::newRow("text as function")
        << QStringLiteral("setMessageCallback('devicesChanged', 'T.log.push(1)')");
    QTest::newRow("null as function")
        << QStringLiteral("setMessageCallback('devicesChanged', null)");
    QTest::newRow("swapped arguments")
        << QStringLiteral("setMessageCallback(%1, 'devicesChanged')").arg(fn);
}

void PageBridgeTest::malformedRegistrationDoesNothing() {
    QFETCH(QString, call);
    // The wrapper turns the call's outcome into text: "undefined" when it neither throws nor
    // returns a value, otherwise "returned" with the type or "threw" with the error. A malformed
    // call must quietly return undefined.
    EVAL(result, QStringLiteral("(() => { try { const r = %1; return r === undefined ? "
                                "'undefined' : 'returned ' + typeof r; } catch (e) { return "
                                "'threw ' + e; } })()")
                     .arg(call));
    QCOMPARE(result.toString(), QStringLiteral("undefined"));
    // Had the call registered anything, this later registration would be ignored.
    RUN("T.listen('devicesChanged', 'proper')");
    m_browser->client()->sendDevicesChanged(5);
    WAIT_FOR("T.log.length > 0");
    // SYNC waits out any second entry a malformed registration might have added.
    SYNC();
    EVAL(log, "T.log");
    QCOMPARE(compact(log),
             compact(parseJson(R"([{"name":"devicesChanged","tag":"proper","args":[5]}])")));
}

void PageBridgeTest::throwingCallbackDoesNotStopLaterEvents() {
    // The devicesChanged callback throws each time after logging its number; the macroItem
    // callback joins its four strings, so "a", "b", "c", "d" logs "abcd".
    RUN("setMessageCallback('devicesChanged', args => { T.log.push(args[0]); "
        "throw new Error('callback fails for ' + args[0]); });"
        "setMessageCallback('macroItem', args => { T.log.push(args.join('')); })");
    m_browser->client()->sendDevicesChanged(1);
    m_browser->client()->sendDevicesChanged(2);
    m_browser->client()->sendMacroItem("a", "b", "c", "d");
    m_browser->client()->sendDevicesChanged(3);
    WAIT_FOR("T.log.length === 4");
    EVAL(log, "T.log");
    // All four events arrive in the order sent, including the two after the first exception.
    QCOMPARE(log, parseJson(R"([1, 2, "abcd", 3])"));
    // Queries still work in the page.
    SYNC();
}

void PageBridgeTest::eventsReachOnlyTheMainBrowser() {
    // The spy receives the popup's window as the signal's first argument.
    QSignalSpy opened(m_browser->client(), &ClientHandler::popupOpened);
    RUN("T.listen('devicesChanged', 'main')");
    // The popup loads page.html with query parameters asking it to listen for devicesChanged and
    // macroItem on its own.
    const QUrl popupUrl =
        BrowserFixture::pageUrl("page.html", "role=popup&listen=devicesChanged&listen=macroItem");
    // window.open is called from the main page with the fully encoded URL, the same text later
    // used to find the popup over DevTools.
    EVAL(openedWindow,
         QStringLiteral("window.open(%1) !== null").arg(js(popupUrl.toString(QUrl::FullyEncoded))));
    QCOMPARE(openedWindow.toBool(), true);
    QTRY_COMPARE(opened.count(), 1);
    QPointer<QWidget> popupWindow = opened.first().first().value<QWidget*>();
    QVERIFY(popupWindow);
    // The handler keeps the popup among its popup browsers, and the main page stays current.
    QCOMPARE(m_browser->client()->popupBrowsers().size(), 1);
    ZelkPage* popupPage = m_browser->client()->popupBrowsers().first();
    QCOMPARE(popupPage->view(), popupWindow.data());
    QCOMPARE(m_browser->client()->currentBrowser(), m_browser->page());

    // A DevTools connection to the popup, chosen by its exact URL, lets the test run script in it.
    DevToolsClient popup;
    const QString popupHref = popupUrl.toString(QUrl::FullyEncoded);
    QVERIFY2(popup.connectToPage(TestEnvironment::devtoolsPort(),
                                 [&](const QString& url) { return url == popupHref; }),
             qPrintable(popup.lastError()));
    QVERIFY2(popup.waitFor("document.readyState === 'complete' && !!window.T"),
             qPrintable(popup.lastError()));

    m_browser->client()->sendDevicesChanged(21);
    m_browser->client()->sendMacroItem("k", "e", "y", "s");
    WAIT_FOR("T.events('devicesChanged').length === 1");
    // The popup's own query round trip: anything sent to it before would have arrived first.
    QCOMPARE(popup.evaluate("T.ask('echo popup').then(a => a.text)"),
             QJsonValue("echo:echo popup"));
    QCOMPARE(popup.evaluate("T.log.length"), QJsonValue(0));
    SYNC();
    EVAL(mainLog, "T.log");
    QCOMPARE(compact(mainLog),
             compact(parseJson(R"([{"name":"devicesChanged","tag":"main","args":[21]}])")));

    // The DevTools link is dropped before closing; the QPointer turns null once the popup's window
    // is destroyed, and the handler then drops the popup.
    popup.disconnectFromPage();
    popupWindow->close();
    QTRY_VERIFY(!popupWindow);
    QTRY_VERIFY(m_browser->client()->popupBrowsers().isEmpty());
    QCOMPARE(m_browser->client()->currentBrowser(), m_browser->page());
    // SYNC shows the main page still answers queries after the popup has gone.
    SYNC();
}

// --- events ----------------------------------------------------------------------------------

void PageBridgeTest::eventArgumentsKeepTheirTypes_data() {
    // sender selects a case of the switch in the test, each calling one ClientHandler sender with
    // fixed arguments; expectedArgs is the argument array the page must receive, as compact JSON.
    // 0xFFFF arrives as 65535, and the empty macroItem string stays an empty string.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sender");
    QTest::addColumn<QString>("expectedArgs");

    QTest::newRow("devicesChanged") << "devicesChanged" << 0 << "[2]";
    QTest::newRow("devicesChanged, 16-bit code") << "devicesChanged" << 1 << "[65535]";
    QTest::newRow("macroItem") << "macroItem" << 2 << R"(["a","b c","Grüße ✓",""])";
    QTest::newRow("currentPropChanged") << "currentPropChanged" << 3 << "[3,1]";
    QTest::newRow("navStateChanged") << "navStateChanged" << 4 << "[true,false]";
    QTest::newRow("navStateChanged, other way") << "navStateChanged" << 5 << "[false,true]";
    QTest::newRow("onDeviceData") << "onDeviceData" << 6 << R"(["0011223344556677"])";
    QTest::newRow("onProcessChanged")
        << "onProcessChanged" << 7 << R"(["/usr/games/some game",true])";
    QTest::newRow("onProcessChanged, stopped") << "onProcessChanged" << 8 << R"(["",false])";
}

void PageBridgeTest::eventArgumentsKeepTheirTypes() {
    QFETCH(QString, name);
    QFETCH(int, sender);
    QFETCH(QString, expectedArgs);

    RUN(QStringLiteral("T.listen(%1)").arg(js(name)));
    ClientHandler* client = m_browser->client();
    // The case numbers match the sender column of the data rows.
    switch (sender) {
        case 0:
            client->sendDevicesChanged(2);
            break;
        case 1:
            client->sendDevicesChanged(0xFFFF);
            break;
        case 2:
            client->sendMacroItem("a", "b c", QStringLiteral("Grüße ✓"), "");
            break;
        case 3:
            client->sendCurrentPropChanged(3, 1);
            break;
        case 4:
            client->sendNavStateChanged(true, false);
            break;
        case 5:
            client->sendNavStateChanged(false, true);
            break;
        case 6:
            client->sendDeviceData("0011223344556677");
            break;
        case 7:
            client->sendProcessChanged("/usr/games/some game", true);
            break;
        case 8:
            client->sendProcessChanged("", false);
            break;
    }
    WAIT_FOR(QStringLiteral("T.events(%1).length === 1").arg(js(name)));
    SYNC();
    // args is an array holding one argument array, and compact wraps it once more, so the row
    // "[2]" compares "[[[2]]]" with "[[[2]]]".
    EVAL(args, QStringLiteral("T.events(%1).map(e => e.args)").arg(js(name)));
    // By value, so numbers, booleans and strings stay apart.
    QCOMPARE(compact(args), QStringLiteral("[[%1]]").arg(expectedArgs));
    // The arguments must arrive as a real array, not an array-like object.
    EVAL(isArray, QStringLiteral("Array.isArray(T.events(%1)[0].args)").arg(js(name)));
    QCOMPARE(isArray.toBool(), true);
}

void PageBridgeTest::eventsFromWorkerThreadsArriveInOrder() {
    // One listener per event name, all logging into the shared T.log.
    RUN("T.listen('devicesChanged'); T.listen('onDeviceData'); T.listen('onProcessChanged')");
    // 500 pairs and 200 process events give 1200 log entries in all.
    const int pairs = 500;
    const int processEvents = 200;
    ClientHandler* client = m_browser->client();
    // One thread sends each devicesChanged immediately followed by its onDeviceData, the other
    // sends process events; only each thread's own order is fixed, since the two run at once.
    std::thread devices([client] {
        for (int i = 0; i < pairs; ++i) {
            client->sendDevicesChanged(i);
            // The data is i in hexadecimal, zero-padded to 16 digits: i = 255 gives
            // "00000000000000ff", which the page rebuilds with toString(16).padStart(16, '0').
            client->sendDeviceData(QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')));
        }
    });
    std::thread processes([client] {
        for (int i = 0; i < processEvents; ++i)
            client->sendProcessChanged(QStringLiteral("/bin/p%1").arg(i), i % 2 == 0);
    });
    // Both threads finish sending before the wait, so all 1200 events have been raised by then.
    devices.join();
    processes.join();

    WAIT_FOR(QStringLiteral("T.log.length === %1").arg(2 * pairs + processEvents));
    // Checked in the page: each thread's events in the order raised, with their types.
    EVAL(verdict, QStringLiteral(R"((() => {
        const devices = T.log.filter(e => e.name !== 'onProcessChanged');
        for (let i = 0; i < %1; ++i) {
            const change = devices[2 * i], data = devices[2 * i + 1];
            if (change.name !== 'devicesChanged' || change.args.length !== 1 ||
                typeof change.args[0] !== 'number' || change.args[0] !== i)
                return 'devicesChanged #' + i + ': ' + JSON.stringify(change);
            if (data.name !== 'onDeviceData' || data.args.length !== 1 ||
                data.args[0] !== i.toString(16).padStart(16, '0'))
                return 'onDeviceData #' + i + ': ' + JSON.stringify(data);
        }
        const processes = T.log.filter(e => e.name === 'onProcessChanged');
        for (let i = 0; i < %2; ++i) {
            const p = processes[i];
            if (p.args[0] !== '/bin/p' + i || p.args[1] !== (i % 2 === 0))
                return 'onProcessChanged #' + i + ': ' + JSON.stringify(p);
        }
        return 'ok';
    })())")
                      .arg(pairs)
                      .arg(processEvents));
    QCOMPARE(verdict.toString(), QStringLiteral("ok"));
}

void PageBridgeTest::navStateFollowsHistory() {
    // hasState is filled with the expected back and forward flags, in that order, as JavaScript
    // literals.
    const QString listen = QStringLiteral("listen=navStateChanged");
    const QString hasState = QStringLiteral(
        "T.events('navStateChanged').some(e => e.args.length === 2 && e.args[0] === %1 && "
        "e.args[1] === %2)");

    // A history of one page: nothing to go back or forward to.
    QVERIFY2(m_browser->open("page.html", listen), qPrintable(m_browser->error()));
    // The first page's address, used later to tell when history.back has arrived.
    EVAL(firstHref, "location.href");
    // The history is cleared and the page reloaded so that it reports navigation state for a
    // history of one entry; the wait for a log entry ensures the listener has heard something
    // first.
    m_browser->page()->history()->clear();
    m_browser->view()->reload();
    WAIT_FOR("document.readyState === 'complete' && !!window.T && T.log.length > 0");
    WAIT_FOR(hasState.arg("false", "false"));

    // A second page can go back.
    QVERIFY2(m_browser->open("page.html", listen), qPrintable(m_browser->error()));
    // Opening the page again adds a history entry, so the new document's listener must see back
    // allowed and forward not.
    WAIT_FOR(hasState.arg("true", "false"));

    // Back on the first, it can go forward.
    RUN("history.back()");
    // history.back runs in the second page; the wait ends once the first page's address has
    // finished loading.
    WAIT_FOR(QStringLiteral("location.href === %1 && document.readyState === 'complete'")
                 .arg(js(firstHref.toString())));
    // Back on the first page, forward is allowed and back is not.
    WAIT_FOR(hasState.arg("false", "true"));
}

ZELK_GUI_TEST_MAIN(PageBridgeTest)
#include "tst_pagebridge.moc"
