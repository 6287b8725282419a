/*
 * Drives the main window through its live page. The test wires a dispatcher, router and profile
 * cache, creates the zelk window, and reaches the loaded page over a DevTools connection, where
 * ask() posts a query and window.queries records each query's state, answer and callback count.
 * Because queries are handled in order and getConf fails at once in this process, a probe getConf
 * that has been answered shows that every earlier query has been dealt with. Cases share one
 * window and run in declaration order, and init() undoes hiding and minimising. The last case
 * starts the built program in a private directory to read its real settings.
 */
#include "FakeSettingsHost.h"
#include "automation/MacroRecorder.h"
#include "browser/ClientHandler.h"
#include "browser/QueryBridge.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/SettingsCommands.h"
#include "page/PageRouter.h"
#include "page/TopLevelWindowActions.h"
#include "profiles/ProfileCache.h"
#include "ui/zelk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ClientAppDir.h"
#include "DevToolsClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

namespace {

// Compared byte for byte. A blank after the colon or an extra member leaves the window untouched
// and the query unanswered.
const QString kMaximise = QStringLiteral(R"({"funcname":"maxsizeWindow"})");
const QString kRestore = QStringLiteral(R"({"funcname":"restoreWindow"})");
const QString kMinimise = QStringLiteral(R"({"funcname":"minisizeWindow"})");
const QString kGetConf = QStringLiteral(R"({"funcname":"getConf"})");
// The failure text of getConf in a process without settings. The probe requires exactly this text.
const QString kNoSettings = QStringLiteral("cant find conf.xml");

// The settings of the program started by the process-level case.
const char kConfXml[] = R"(<?xml version="1.0"?>
<root>
	<client autoStart="false" showConf="" testTool="" closeFunc="closeapp" language="en" clientSize="1024,700" version="2.5.1" />
</root>
)";

// Turns text into a JavaScript string literal. The one-element array is serialised compactly and
// its brackets are cut off, so {"funcname":"getConf"} becomes "{\"funcname\":\"getConf\"}".
QString jsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Compact JSON of a query record, used in failure messages.
QString describe(const QJsonObject& record) {
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// Notes what a file holds at the moment its window becomes minimised.
class MinimiseWitness : public QObject {
public:
    // The filter is removed in the destructor, so a witness must not outlive the window.
    MinimiseWitness(QWidget* window, const QString& path) : m_window(window), m_path(path) {
        window->installEventFilter(this);
    }
    ~MinimiseWitness() override { m_window->removeEventFilter(this); }

    bool sawMinimise = false;
    QString fileAtMinimise;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first change into the minimised state is recorded; later changes leave the
        // noted text alone.
        if (watched == m_window && event->type() == QEvent::WindowStateChange &&
            m_window->isMinimized() && !sawMinimise) {
            sawMinimise = true;
            // The file is read while the state change is being delivered, so the case can tell a
            // write before minimising from one after.
            fileAtMinimise = QString::fromUtf8(readFile(m_path));
        }
        // Returns false so that the window still handles every event.
        return false;
    }

private:
    QWidget* m_window;
    QString m_path;
};

// Ends a started program that is still running when a case fails half-way.
struct ProcessReaper {
    // Held by reference: the QProcess must outlive the reaper, which means declaring it before the
    // reaper.
    QProcess& process;
    ~ProcessReaper() {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        // Asks the program to end and waits up to 10 s, then kills it and waits 5 s more.
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void initialSize_data();
    void initialSize();
    void windowWithoutClientSizeIs800x600AndCannotShrink();

    // This case must run before any maximise, since it needs an empty normal geometry. It relies
    // on cases running in the order they are declared here.
    void restoreBeforeAnyMaximisePutsWindowAtOriginAtMinimumSize();
    void maximiseThenRestoreReturnsTheWindowAndNeverAnswers();
    void requestsThatAreNeverAnswered_data();
    void requestsThatAreNeverAnswered();
    void failureReachesThePageWithCodeZeroAndTheMessage();

    void closeHidesTheWindowAndTheProcessGoesOn();
    void requestsReachThePageWindowWhicheverWindowIsActive();

    void flushStopsAtAnUnwritablePathAndRetriesAll_data();
    void flushStopsAtAnUnwritablePathAndRetriesAll();
    void flushWithNothingDirtyWritesNothing_data();
    void flushWithNothingDirtyWritesNothing();
    void minimiseRequestWritesProfilesBeforeMinimising_data();
    void minimiseRequestWritesProfilesBeforeMinimising();

    void programAnswersGetConfWithItsSettings();

private:
    // What the main window remembers from before its last maximise.
    QRect normalGeometry() const {
        return TopLevelWindowActions::of(m_window.get())->normalGeometry();
    }
    // Sends a query from the page; its index in the page's window.queries, or -1.
    int send(const QString& request);
    // The page's record for one query, or an empty object if the evaluation gives no object.
    QJsonObject record(int index);
    // True once the record's state is no longer 'pending'.
    bool waitAnswered(int index);
    // getConf answers at once (a failure: this process has no settings). Queries are handled in
    // the order sent and these handlers answer before returning, so once this answer is in, an
    // answer to any earlier query would have come in too.
    bool sendProbeAndWaitForItsAnswer();

    // Built first in initTestCase and destroyed last in cleanupTestCase, after the window.
    std::unique_ptr<ClientHandler> m_client;
    // A program without settings: getConf fails at once.
    FakeSettingsHost m_settings;
    FakeAutostartEntry m_autostart;
    FakeMouseSettings m_mouse;
    FakeKeyboardRecorder m_keyboard;
    // The recorder's callback ignores whatever it is given.
    MacroRecorder m_recorder{m_keyboard,
                             [](const QString&, const QString&, const QString&, const QString&) {}};
    SettingsCommands m_settingsCommands{m_settings, [this] { return m_settings.window(); },
                                        m_settings, m_autostart,
                                        m_mouse,    m_recorder};
    CommandDispatcher m_dispatcher;
    PageRouter m_router{m_dispatcher};
    // The window flushes this cache. Cases reset it by assigning a fresh ProfileCache, and the
    // window's flushes then see the new contents.
    ProfileCache m_profiles;
    std::unique_ptr<zelk> m_window;
    // The size taken before show(), which the default-size case checks.
    QSize m_sizeAtCreation;
    // One connection to the window's page, kept open for every case.
    DevToolsClient m_page;
};

void MainWindowTest::initTestCase() {
    QVERIFY2(TestEnvironment::devtoolsPort() > 0, "no DevTools port was chosen");
    const QString page =
        QCoreApplication::applicationDirPath() + QStringLiteral("/view/index.html");
    QVERIFY2(QFileInfo::exists(page), qPrintable(page));

    m_client =
        std::make_unique<ClientHandler>(QStringList(), QCoreApplication::applicationDirPath());
    registerCommandTable(m_dispatcher, m_settingsCommands);
    // Wired as the program wires them.
    m_router.serve(*m_client);
    // The hook that makes a minimise request write the profiles before the window minimises.
    m_router.setBeforeMinimise([this] { m_window->flushProfiles(); });
    m_window = std::make_unique<zelk>(
        *m_client, m_profiles, [](const QString&) { return QString(); }, nullptr);
    // Taken before show(), so it is the size the constructor set.
    m_sizeAtCreation = m_window->size();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    QCOMPARE(zelk::pageUrl().toString(QUrl::FullyEncoded), fileUrl(page));
    QVERIFY2(m_page.connectToPage(TestEnvironment::devtoolsPort(),
                                  [&](const QString& url) { return url == fileUrl(page); }),
             qPrintable(m_page.lastError()));
    // Waits up to 15 s for the fixture flag and the query function the page needs for ask().
    QVERIFY2(m_page.waitFor("window.fixtureReady === true && typeof window.cefQuery === 'function'",
                            15000),
             qPrintable(m_page.lastError()));
}

// Disconnects from the page first, then destroys the window before the client it was built on.
void MainWindowTest::cleanupTestCase() {
    m_page.disconnectFromPage();
    m_window.reset();
    m_client.reset();
}

// The close and minimise cases can leave the window hidden or minimised. Both are undone here so
// every case starts with a shown window.
void MainWindowTest::init() {
    if (m_window->isMinimized()) {
        // Only the minimised bit is cleared; the other state flags are kept.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
    if (!m_window->isVisible()) {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
}

int MainWindowTest::send(const QString& request) {
    const QJsonValue index = m_page.evaluate(QStringLiteral("ask(%1)").arg(jsString(request)));
    // ask() returns a number; any other result, such as an evaluation error, gives −1.
    return index.isDouble() ? index.toInt() : -1;
}

QJsonObject MainWindowTest::record(int index) {
    return m_page.evaluate(QStringLiteral("window.queries[%1]").arg(index)).toObject();
}

bool MainWindowTest::waitAnswered(int index) {
    return m_page.waitFor(QStringLiteral("window.queries[%1].state !== 'pending'").arg(index));
}

// Fails unless the answer is a failure carrying exactly kNoSettings, which also catches a probe
// answered in some other way.
bool MainWindowTest::sendProbeAndWaitForItsAnswer() {
    const int probe = send(kGetConf);
    if (probe < 0 || !waitAnswered(probe)) {
        qWarning("probe query not answered: %s", qPrintable(m_page.lastError()));
        return false;
    }
    const QJsonObject answer = record(probe);
    if (answer.value("state") != "failure" || answer.value("text") != kNoSettings) {
        qWarning("unexpected probe answer %s", qPrintable(describe(answer)));
        return false;
    }
    return true;
}

// Two decimal parts separated by a comma give the size. No comma falls back to 800×600, while
// parts that are not numbers read as 0.
void MainWindowTest::initialSize_data() {
    QTest::addColumn<QString>("clientSize");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("width,height") << "1024,768" << QSize(1024, 768);
    QTest::newRow("no value") << "" << QSize(800, 600);
    QTest::newRow("one part") << "1024" << QSize(800, 600);
    QTest::newRow("other separator") << "1024;768" << QSize(800, 600);
    // Both parts are present but neither is a number, so the result is 0×0 rather than the
    // default.
    QTest::newRow("not numbers") << "a,b" << QSize(0, 0);
    QTest::newRow("third part ignored") << "1200,760,5" << QSize(1200, 760);
    QTest::newRow("empty height") << "1024," << QSize(1024, 0);
    // "0x400" does not read as hex and gives 0. "0768" reads as decimal 768.
    QTest::newRow("read as decimal") << "0x400,0768" << QSize(0, 768);
}

void MainWindowTest::initialSize() {
    QFETCH(QString, clientSize);
    QFETCH(QSize, expected);
    QCOMPARE(zelk::initialSize(clientSize), expected);
}

void MainWindowTest::windowWithoutClientSizeIs800x600AndCannotShrink() {
    QCOMPARE(m_sizeAtCreation, QSize(800, 600));
    QCOMPARE(m_window->minimumSize(), QSize(800, 600));
    // Title and frameless flag are checked against fixed values.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Korvanite Gaming Keyboard 1.0"));
    QVERIFY(m_window->windowFlags().testFlag(Qt::FramelessWindowHint));

    const QSize before = m_window->size();
    // A resize below the minimum size is held at 800×600.
    m_window->resize(400, 300);
    QCOMPARE(m_window->size(), QSize(800, 600));
    // The web view covers the whole window.
    QTRY_COMPARE(m_window->webView()->size(), QSize(800, 600));
    // Put back so that later cases start from the same size.
    m_window->resize(before);
}

void MainWindowTest::restoreBeforeAnyMaximisePutsWindowAtOriginAtMinimumSize() {
    QVERIFY2(normalGeometry().isNull(), "this case must run before any maximise");
    const QRect placed(120, 90, 900, 700);
    m_window->setGeometry(placed);
    QTRY_COMPARE(m_window->geometry(), placed);

    const int restore = send(kRestore);
    QVERIFY(restore >= 0);
    // With no geometry saved, restore puts the window at the origin at its minimum size.
    QTRY_COMPARE(m_window->geometry(), QRect(QPoint(0, 0), QSize(800, 600)));
    // The probe makes sure the restore was fully handled before the case checks that it was never
    // answered.
    QVERIFY(sendProbeAndWaitForItsAnswer());
    const QJsonObject answer = record(restore);
    QCOMPARE(answer.value("state"), QJsonValue("pending"));
    QCOMPARE(answer.value("calls"), QJsonValue(0));
}

void MainWindowTest::maximiseThenRestoreReturnsTheWindowAndNeverAnswers() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // The available geometry of the primary screen, which maximise is expected to fill.
    const QRect available = screen->availableGeometry();
    const QRect before(40, 30, 860, 640);
    m_window->setGeometry(before);
    QTRY_COMPARE(m_window->geometry(), before);

    const int maximise = send(kMaximise);
    QVERIFY(maximise >= 0);
    QTRY_COMPARE(m_window->geometry(), available);
    // Maximise saved the previous geometry, and a later restore returns to it.
    QCOMPARE(normalGeometry(), before);
    // The page follows the window.
    QVERIFY2(m_page.waitFor(QStringLiteral("window.innerWidth === %1 && window.innerHeight === %2")
                                .arg(available.width())
                                .arg(available.height())),
             qPrintable(m_page.lastError()));

    const int restore = send(kRestore);
    QVERIFY(restore >= 0);
    QTRY_COMPARE(m_window->geometry(), before);
    QVERIFY2(m_page.waitFor(QStringLiteral("window.innerWidth === %1 && window.innerHeight === %2")
                                .arg(before.width())
                                .arg(before.height())),
             qPrintable(m_page.lastError()));

    QVERIFY(sendProbeAndWaitForItsAnswer());
    for (const int index : {maximise, restore}) {
        const QJsonObject answer = record(index);
        QVERIFY2(answer.value("state") == "pending" && answer.value("calls") == 0,
                 qPrintable(describe(answer)));
    }
}

// Only exact, known requests act. Blanks, extra members, letter case, malformed JSON, arrays,
// strings and unknown commands all stay unanswered.
void MainWindowTest::requestsThatAreNeverAnswered_data() {
    QTest::addColumn<QString>("request");

    QTest::newRow("maximise with a blank after the colon") << R"({"funcname": "maxsizeWindow"})";
    QTest::newRow("restore with another member") << R"({"funcname":"restoreWindow","x":1})";
    QTest::newRow("minimise with a blank after the colon") << R"({"funcname": "minisizeWindow"})";
    QTest::newRow("malformed JSON") << R"({"funcname":"getConf")";
    QTest::newRow("JSON array") << R"([{"funcname":"getConf"}])";
    QTest::newRow("JSON string") << R"("getConf")";
    QTest::newRow("empty request") << "";
    QTest::newRow("capital G") << R"({"funcname":"GetConf"})";
    QTest::newRow("lower case") << R"({"funcname":"getconf"})";
    QTest::newRow("no funcname") << R"({"name":"getConf"})";
    QTest::newRow("unknown command") << R"({"funcname":"noSuchCommand"})";
}

void MainWindowTest::requestsThatAreNeverAnswered() {
    QFETCH(QString, request);

    // A place the window requests above would all have left.
    const QRect saved = normalGeometry();
    // Offset by 37,23 from the saved geometry and sized 811×607, this place differs from both a
    // restore target and a maximised window. A request wrongly taken as either would move the
    // window.
    const QRect placed(saved.topLeft() + QPoint(37, 23), QSize(811, 607));
    m_window->setGeometry(placed);
    QTRY_COMPARE(m_window->geometry(), placed);

    const int index = send(request);
    QVERIFY2(index >= 0, qPrintable(m_page.lastError()));
    QVERIFY(sendProbeAndWaitForItsAnswer());

    const QJsonObject answer = record(index);
    QCOMPARE(answer.value("request"), QJsonValue(request));
    QVERIFY2(answer.value("state") == "pending" && answer.value("calls") == 0,
             qPrintable(describe(answer)));
    QCOMPARE(m_window->geometry(), placed);
    QCOMPARE(normalGeometry(), saved);
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
    // Nothing is kept for a query that will never be answered, however many the page sends.
    QCOMPARE(m_window->webView()->browser()->bridge()->pendingCount(), 0);
    // 2000 more copies are sent in one evaluation. The count must still be 0 after the probe, so
    // nothing builds up.
    const QJsonValue sent = m_page.evaluate(
        QStringLiteral("(() => { for (let i = 0; i < 2000; ++i) ask(%1); return true; })()")
            .arg(jsString(request)));
    QVERIFY2(sent.toBool(), qPrintable(m_page.lastError()));
    QVERIFY(sendProbeAndWaitForItsAnswer());
    QCOMPARE(m_window->webView()->browser()->bridge()->pendingCount(), 0);
}

void MainWindowTest::failureReachesThePageWithCodeZeroAndTheMessage() {
    const int index = send(kGetConf);
    QVERIFY(index >= 0);
    QVERIFY2(waitAnswered(index), qPrintable(m_page.lastError()));
    QJsonObject answer = record(index);
    QCOMPARE(answer.value("state"), QJsonValue("failure"));
    // Failures reach the page with code 0.
    QCOMPARE(answer.value("code"), QJsonValue(0));
    QCOMPARE(answer.value("text"), QJsonValue(kNoSettings));

    // Answered once only.
    QVERIFY(sendProbeAndWaitForItsAnswer());
    answer = record(index);
    // After a later probe, calls is still 1, so the failure was delivered once.
    QCOMPARE(answer.value("calls"), QJsonValue(1));
}

void MainWindowTest::closeHidesTheWindowAndTheProcessGoesOn() {
    // Quitting on the last window closed is on, so if closing counted as a real close,
    // lastWindowClosed would fire.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    int visibleWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        visibleWindows += widget->isVisible() ? 1 : 0;
    }
    QCOMPARE(visibleWindows, 1);  // else closing it would not be the last window closing

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Taken before closing, to show that no browser was torn down.
    const int browsers = m_client->browserCount();
    // close() returns false: the close is refused and the window is only hidden.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isHidden());
    QCOMPARE(lastClosed.count(), 0);

    // The page lives on behind the hidden window and is still served.
    QVERIFY(sendProbeAndWaitForItsAnswer());
    QCOMPARE(lastClosed.count(), 0);
    QCOMPARE(m_client->browserCount(), browsers);
    QVERIFY(m_window->webView()->browser());

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(sendProbeAndWaitForItsAnswer());
}

void MainWindowTest::requestsReachThePageWindowWhicheverWindowIsActive() {
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("another window"));
    // Placed away from the main window, and checked afterwards to show that maximise left it
    // alone.
    elsewhere.setGeometry(900, 700, 200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!m_window->isActiveWindow());

    // The page's commands are answered while another window has the keyboard.
    const int index = send(kGetConf);
    QVERIFY(index >= 0);
    QVERIFY2(waitAnswered(index), qPrintable(m_page.lastError()));
    QCOMPARE(record(index).value("text"), QJsonValue(kNoSettings));

    // Its window commands act on the window that shows it, not on the active one.
    const QRect before = m_window->geometry();
    const QRect elsewhereBefore = elsewhere.geometry();
    QVERIFY(send(kMaximise) >= 0);
    // The target is the available geometry of the main window's own screen.
    QTRY_COMPARE(m_window->geometry(), m_window->screen()->availableGeometry());
    QCOMPARE(elsewhere.geometry(), elsewhereBefore);
    QVERIFY(send(kRestore) >= 0);
    QTRY_COMPARE(m_window->geometry(), before);
    QVERIFY(sendProbeAndWaitForItsAnswer());
}

void MainWindowTest::flushStopsAtAnUnwritablePathAndRetriesAll_data() {
    QTest::addColumn<bool>("folderInTheWay");

    QTest::newRow("second path in a missing folder") << false;
    QTest::newRow("second path is a folder") << true;
}

// Three profiles are stored in order. The second cannot be written, either because its folder is
// missing or because a directory has its name.
void MainWindowTest::flushStopsAtAnUnwritablePathAndRetriesAll() {
    QFETCH(bool, folderInTheWay);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.xml"));
    const QString second = folderInTheWay ? dir.filePath(QStringLiteral("second.xml"))
                                          : dir.filePath(QStringLiteral("missing/second.xml"));
    const QString third = dir.filePath(QStringLiteral("third.xml"));
    if (folderInTheWay) {
        QVERIFY(QDir().mkdir(second));
    }

    ProfileCache& cache = m_profiles;
    // Replaces the shared cache's contents with an empty cache.
    cache = ProfileCache();
    cache.store(first, QStringLiteral("<first/>"));
    cache.store(second, QStringLiteral("<second/>"));
    cache.store(third, QStringLiteral("<third/>"));
    const QStringList all{first, second, third};

    // The flush writes first, stops at second and never tries third. All three paths stay dirty,
    // first included.
    m_window->flushProfiles();
    QCOMPARE(readFile(first), QByteArray("<first/>"));
    QVERIFY(!QFileInfo(second).isFile());
    QVERIFY(!QFileInfo::exists(third));
    // Paths come back in the order they were stored.
    QCOMPARE(cache.dirtyPaths(), all);

    // Nothing changed: the next flush meets the same obstacle.
    m_window->flushProfiles();
    QVERIFY(!QFileInfo::exists(third));
    QCOMPARE(cache.dirtyPaths(), all);

    if (folderInTheWay) {
        QVERIFY(QDir().rmdir(second));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));
    }
    // first is changed between flushes, and the retry must write its latest text.
    cache.store(first, QStringLiteral("<first changed=\"1\"/>"));
    m_window->flushProfiles();
    QCOMPARE(readFile(first), QByteArray("<first changed=\"1\"/>"));
    QCOMPARE(readFile(second), QByteArray("<second/>"));
    QCOMPARE(readFile(third), QByteArray("<third/>"));
    QVERIFY(cache.dirtyPaths().isEmpty());
    // Texts are kept after the flush, even though no path is dirty any more.
    QCOMPARE(cache.texts().size(), 3);
}

void MainWindowTest::flushWithNothingDirtyWritesNothing_data() {
    QTest::addColumn<bool>("rememberOne");

    QTest::newRow("empty cache") << false;
    QTest::newRow("text as read from disk") << true;
}

void MainWindowTest::flushWithNothingDirtyWritesNothing() {
    QFETCH(bool, rememberOne);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProfileCache& cache = m_profiles;
    cache = ProfileCache();
    if (rememberOne) {
        // A remembered text counts as read from disk and is not dirty, so the flush has nothing to
        // write.
        cache.remember(dir.filePath(QStringLiteral("read.xml")), QStringLiteral("<read/>"));
    }
    m_window->flushProfiles();
    QVERIFY(cache.dirtyPaths().isEmpty());
    // The folder must be empty, hidden entries included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void MainWindowTest::minimiseRequestWritesProfilesBeforeMinimising_data() {
    QTest::addColumn<bool>("writable");

    QTest::newRow("profile written") << true;
    // The write fails silently: the window is minimised and the page answered all the same.
    QTest::newRow("profile cannot be written") << false;
}

void MainWindowTest::minimiseRequestWritesProfilesBeforeMinimising() {
    QFETCH(bool, writable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Placed in a folder that does not exist, so the write fails.
    const QString path = writable ? dir.filePath(QStringLiteral("keyboard.xml"))
                                  : dir.filePath(QStringLiteral("missing/keyboard.xml"));
    const QString text = QStringLiteral("<profile name=\"written first\"/>");
    ProfileCache& cache = m_profiles;
    cache = ProfileCache();
    cache.store(path, text);

    {
        // Scoped so that its filter is gone before the second minimise request.
        MinimiseWitness witness(m_window.get(), path);
        const int minimise = send(kMinimise);
        QVERIFY(minimise >= 0);
        QVERIFY2(waitAnswered(minimise), qPrintable(m_page.lastError()));
        const QJsonObject answer = record(minimise);
        // Unlike maximise and restore, minimise is answered, with success and an empty text.
        QCOMPARE(answer.value("state"), QJsonValue("success"));
        QCOMPARE(answer.value("text"), QJsonValue(""));
        QVERIFY(m_window->isMinimized());
        QVERIFY(witness.sawMinimise);
        // The file must already hold the text at the moment of minimising, or read as
        // "<unreadable>" when it could not be written.
        QCOMPARE(witness.fileAtMinimise, writable ? text : QStringLiteral("<unreadable>"));
        // A failed write leaves the path dirty.
        QCOMPARE(cache.dirtyPaths(), writable ? QStringList() : QStringList{path});
    }

    // Sent again, the request brings the window back.
    const int again = send(kMinimise);
    QVERIFY(again >= 0);
    QVERIFY2(waitAnswered(again), qPrintable(m_page.lastError()));
    QCOMPARE(record(again).value("state"), QJsonValue("success"));
    // The second request toggles the window back to normal.
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
}

void MainWindowTest::programAnswersGetConfWithItsSettings() {
    // A private copy of the application directory: the program, this test's page and settings.
    ClientAppDir::Options options;
    options.pageDirectory = QCoreApplication::applicationDirPath() + QStringLiteral("/view");
    // clientSize "1024,700" is the size the program's window is expected to take.
    options.confXml = QByteArray(kConfXml);
    options.withDeviceLibrary = false;
    ClientAppDir dir(QStringLiteral(ZELK_APP_EXECUTABLE), QStringLiteral(DC_LIBRARY_PATH),
                     QStringLiteral(DCSIM_PATH), options);
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString program = dir.executable();
    const QString page = dir.pagePath();
    // The program's own DevTools port, separate from this test's.
    const int port = dir.devtoolsPort();
    const QProcessEnvironment environment = dir.environment();

    QProcess app;
    // Declared after app, so it is destroyed first and ends a running program before the QProcess
    // goes.
    ProcessReaper reaper{app};
    app.setProcessEnvironment(environment);
    // Merged output is included in the failure message when the page cannot be reached.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));

    DevToolsClient appPage;
    // Allows 60 s for the program to start and load its page.
    QVERIFY2(appPage.connectToPage(
                 port, [&](const QString& url) { return url == fileUrl(page); }, 60000),
             qPrintable(appPage.lastError() + "\n" + QString::fromLocal8Bit(app.readAll())));
    QVERIFY2(appPage.waitFor(
                 "window.fixtureReady === true && typeof window.cefQuery === 'function'", 15000),
             qPrintable(appPage.lastError()));

    const QJsonValue index = appPage.evaluate(QStringLiteral("ask(%1)").arg(jsString(kGetConf)));
    QVERIFY2(index.isDouble(), qPrintable(appPage.lastError()));
    QVERIFY(appPage.waitFor(
        QStringLiteral("window.queries[%1].state !== 'pending'").arg(index.toInt())));
    const QJsonObject answer =
        appPage.evaluate(QStringLiteral("window.queries[%1]").arg(index.toInt())).toObject();
    QVERIFY2(answer.value("state") == "success", qPrintable(describe(answer)));

    const QString text = answer.value("text").toString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(document.isArray());
    QCOMPARE(document.array().size(), 1);
    // Compact, keys in order.
    QCOMPARE(text, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));

    const QJsonObject settings = document.array().first().toObject();
    QStringList keys = settings.keys();
    keys.sort();
    // Seven keys come from the attributes in conf.xml, plus MacAddress and IpAddress.
    QCOMPARE(keys, QStringList({"IpAddress", "MacAddress", "autoStart", "clientSize", "closeFunc",
                                "language", "showConf", "testTool", "version"}));
    QCOMPARE(settings.value("autoStart"), QJsonValue("false"));
    QCOMPARE(settings.value("clientSize"), QJsonValue("1024,700"));
    QCOMPARE(settings.value("closeFunc"), QJsonValue("closeapp"));
    QCOMPARE(settings.value("language"), QJsonValue("en"));
    QCOMPARE(settings.value("version"), QJsonValue("2.5.1"));
    QVERIFY(settings.value("MacAddress").isString());
    QVERIFY(settings.value("IpAddress").isString());
    // No hot key is registered: the value is followed by "," and the flag character 0.
    QCOMPARE(settings.value("showConf").toString(), QStringLiteral(",") + QChar(0));
    QCOMPARE(settings.value("testTool").toString(), QStringLiteral(",") + QChar(0));

    // The window has the size of "clientSize" and cannot be made smaller.
    QVERIFY2(appPage.waitFor("window.innerWidth === 1024 && window.innerHeight === 700"),
             qPrintable(appPage.lastError()));
    // moveWindow takes x,y,width,height. 1100×760 is above the minimum, so it is accepted.
    appPage.evaluate(QStringLiteral("ask('moveWindow 0,0,1100,760')"));
    QVERIFY2(appPage.waitFor("window.innerWidth === 1100 && window.innerHeight === 760"),
             qPrintable(appPage.lastError()));
    // 500×400 is below 1024×700, so the page keeps the minimum size.
    appPage.evaluate(QStringLiteral("ask('moveWindow 0,0,500,400')"));
    QVERIFY2(appPage.waitFor("window.innerWidth === 1024 && window.innerHeight === 700"),
             qPrintable(appPage.lastError()));

    // closeFunc "closeapp": closeApp ends the program.
    appPage.evaluate(QStringLiteral("ask(%1)").arg(jsString(R"({"funcname":"closeApp"})")));
    // Allows up to 30 s for the program to exit, normally with code 0.
    QVERIFY2(app.waitForFinished(30000), "the program did not end on closeApp");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

ZELK_GUI_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
