/*
 * Runs the browsing-policy tests against one BrowserFixture shared by every test, plus a local
 * PageServer and a reserved port with no listener. Before each test, init loads a fresh page.html
 * with a counter in its query and clears the recorded queries and captured external URLs. Each
 * test then drives the page through DevTools and the EVAL, RUN, WAIT_FOR and SYNC helpers. It
 * checks what the engine, the client handler and the widgets did in response. The renderer-crash
 * tests come last because they kill the page's renderer, and the last one counts on the crashes of
 * the two before it.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineLoadingInfo>
#include <QtTest>
#include <memory>

#include <signal.h>

#include "BrowserFixture.h"
#include "PageMacros.h"
#include "PageServer.h"
#include "ReservedPort.h"
#include "TestEnvironment.h"
#include "browser/BrowserView.h"
#include "browser/ClientHandler.h"
#include "browser/QueryBridge.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"

namespace {

// Every loadingChanged of a page, in order.
class LoadRecorder : public QObject {
public:
    // The recorder is the connection's context object, so the connection ends when the recorder, a
    // local in each test, is destroyed.
    explicit LoadRecorder(QWebEnginePage* page) {
        connect(page, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) { infos.append(info); });
    }
    QList<QWebEngineLoadingInfo> infos;

    // One line per report for failure messages: status as a number, address, error code and engine
    // text.
    QStringList describe() const {
        QStringList lines;
        for (const QWebEngineLoadingInfo& info : infos)
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(int(info.status()))
                         .arg(info.url().toString())
                         .arg(info.errorCode())
                         .arg(info.errorString());
        return lines;
    }
};

// Looks among top-level widgets for a shown QMenu, where a context menu would appear; returns null
// when none is visible.
QMenu* visibleMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

}  // namespace

// The browsing policy of every page: the program's error page, "spotify:" links handed to the
// desktop, recovery from a renderer crash, no context menu and no link drops.
class BrowsingPolicyTest : public QObject {
    Q_OBJECT

public slots:
    // The desktop's handler for "spotify:" URLs while the tests run.
    void openExternal(const QUrl& url) { m_external.append(url); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void failedLoadShowsTheErrorPage_data();
    void failedLoadShowsTheErrorPage();
    void httpErrorStatusShowsTheServersPage();
    void abortedLoadShowsNoErrorPage_data();
    void abortedLoadShowsNoErrorPage();
    void spotifyLinkGoesToTheDesktop();

    void rightClickShowsNoMenu_data();
    void rightClickShowsNoMenu();
    void popupWindowHasThePolicy();
    void acceptsDrag_data();
    void acceptsDrag();
    void dragEnterRefusesLinks_data();
    void dragEnterRefusesLinks();
    void downloadGoesWhereTheUserChose_data();
    void downloadGoesWhereTheUserChose();

    // Last: a crash is the end of a renderer process, and everything above runs in a sound one.
    void rendererCrashElsewhereLoadsTheStartAddress();
    void rendererCrashOnTheStartPageReloadsIt();
    void pageThatKeepsCrashingGetsTheCrashPage();

private:
    // Kills the page's renderer and waits until the engine has reported it.
    bool crashRenderer();
    bool click(const QString& elementId, const QString& button = QStringLiteral("left"));

    std::unique_ptr<BrowserFixture> m_browser;
    std::unique_ptr<PageServer> m_server;
    // Held for the whole run so the "closed port" row always finds nothing listening.
    ReservedPort m_closedPort;
    QUrl m_startUrl;
    // URLs the desktop handler received; init clears them before each test.
    QList<QUrl> m_external;
    // Counts tests so that each init loads a distinct address.
    int m_tests = 0;
};

void BrowsingPolicyTest::initTestCase() {
    // The fixture reaches the page over this DevTools port, so without it no test could run.
    QVERIFY2(TestEnvironment::devtoolsPort() > 0, "no DevTools port");
    // Nobody listens on a reserved port, and no other test program takes it meanwhile.
    m_closedPort = ReservedPort::reserve();
    QVERIFY2(m_closedPort.isValid(), qPrintable(m_closedPort.errorString()));
    m_server = std::make_unique<PageServer>(BrowserFixture::pagesFolder());
    QVERIFY(m_server->listen());
    m_startUrl = BrowserFixture::pageUrl("start.html");
    // --url sets the client's start address, checked just below; the crash tests expect that
    // address to be loaded after a crash.
    m_browser = std::make_unique<BrowserFixture>(QStringList{
        QStringLiteral("tst_browsingpolicy"), QStringLiteral("--url=") + m_startUrl.toString()});
    QCOMPARE(m_browser->client()->startupUrl(), m_startUrl.toString());
    QVERIFY2(m_browser->start(BrowserFixture::pageUrl("page.html", "first")),
             qPrintable(m_browser->error()));
    // Routing spotify: URLs to this object's slot lets the tests see what would go to the desktop
    // without starting another program.
    QDesktopServices::setUrlHandler(QStringLiteral("spotify"), this, "openExternal");
}

void BrowsingPolicyTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("spotify"));
    m_browser.reset();
    m_server.reset();
}

void BrowsingPolicyTest::init() {
    // Without the bridge round trip of open(): the last test runs after a renderer crash.
    const QUrl page =
        BrowserFixture::pageUrl("page.html", QStringLiteral("test=%1").arg(++m_tests));
    QVERIFY2(m_browser->openUrl(page), qPrintable(m_browser->error()));
    // openUrl waits on the document; this also waits until the engine reports the load finished.
    QTRY_VERIFY(!m_browser->page()->isLoading());
    m_browser->queries().clear();
    m_external.clear();
}

// Clicks the centre of the element with this id by sending a press and then a release through
// DevTools; returns false on any failure.
bool BrowsingPolicyTest::click(const QString& elementId, const QString& button) {
    // Centre in viewport coordinates: x plus half the width, y plus half the height. For example,
    // a rect at (10, 20) sized 100×30 gives [60, 35].
    const QJsonValue centre =
        m_browser->evaluate(QStringLiteral("(r => [r.x + r.width / 2, r.y + r.height / 2])"
                                           "(document.getElementById(%1).getBoundingClientRect())")
                                .arg(js(elementId)));
    if (!m_browser->error().isEmpty())
        return false;
    // Press then release, each with clickCount 1, make one click; a DevTools error on either stops
    // the loop and is logged.
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        const QJsonObject result = m_browser->devtools().call(
            QStringLiteral("Input.dispatchMouseEvent"), {{"type", type},
                                                         {"x", centre.toArray().at(0)},
                                                         {"y", centre.toArray().at(1)},
                                                         {"button", button},
                                                         {"clickCount", 1}});
        if (result.contains("error")) {
            qWarning("click: %s", qPrintable(m_browser->devtools().lastError()));
            return false;
        }
    }
    return true;
}

void BrowsingPolicyTest::failedLoadShowsTheErrorPage_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("code");

    // A file that cannot exist under the temporary root makes the engine itself fail the load.
    QTest::newRow("missing file") << QUrl::fromLocalFile(TestEnvironment::temporaryRoot() +
                                                         "/no-such-page.html")
                                  << -6;
    QTest::newRow("closed port")
        << QUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(m_closedPort.port())) << -102;
    // The address is shown as text, whatever it holds.
    QTest::newRow("markup in the address")
        << QUrl::fromLocalFile(TestEnvironment::temporaryRoot() +
                               "/<img id=injected src=x onerror=\"document.title='owned'\">.html")
        << -6;
}

void BrowsingPolicyTest::failedLoadShowsTheErrorPage() {
    QFETCH(QUrl, url);
    QFETCH(int, code);

    // Starts recording before the load, so the failure report for this URL is caught.
    LoadRecorder loads(m_browser->page());
    m_browser->view()->load(url);
    // Waits for the error page's heading rather than for the load, since the program's page takes
    // the failed page's place.
    WAIT_FOR(
        "!!document.querySelector('h2') && "
        "document.querySelector('h2').textContent.startsWith('Failed to load URL')");
    EVAL(text, "document.querySelector('h2').textContent");

    QString engineText;
    // Only the failure report for this exact URL counts: its code must match the row, and its text
    // is what the page must repeat.
    for (const QWebEngineLoadingInfo& info : loads.infos) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == url) {
            QCOMPARE(info.errorCode(), code);
            engineText = info.errorString();
        }
    }
    QVERIFY2(!engineText.isEmpty(), qPrintable(loads.describe().join('\n')));
    QCOMPARE(text.toString(), QStringLiteral("Failed to load URL ") + url.toString() +
                                  QStringLiteral(" with error ") + engineText +
                                  QStringLiteral(" (%1).").arg(code));
    EVAL(background, "document.body.getAttribute('bgcolor')");
    QCOMPARE(background.toString(), QStringLiteral("white"));
    // Counts elements inside the heading plus every img in the page; 0 shows that the address,
    // markup and all, was inserted as text.
    EVAL(markup,
         "document.querySelectorAll('h2 *').length + document.querySelectorAll('img').length");
    QCOMPARE(markup.toInt(), 0);
}

void BrowsingPolicyTest::httpErrorStatusShowsTheServersPage() {
    LoadRecorder loads(m_browser->page());
    // A path the page server has no file for, so it answers with an error status and a page of its
    // own.
    const QUrl url = m_server->url("missing.html");
    QVERIFY2(m_browser->openUrl(url), qPrintable(m_browser->error()));
    QTRY_VERIFY(!m_browser->page()->isLoading());
    // The server's page stays: no error page takes its place.
    EVAL(text, "document.getElementById('marker').textContent");
    QCOMPARE(text.toString(), QStringLiteral("not found here"));
    EVAL(errorPage, "!!document.querySelector('h2')");
    QCOMPARE(errorPage.toBool(), false);
}

void BrowsingPolicyTest::abortedLoadShowsNoErrorPage_data() {
    QTest::addColumn<bool>("superseded");  // else stopped
    QTest::newRow("superseded by another load") << true;
    QTest::newRow("stopped") << false;
}

void BrowsingPolicyTest::abortedLoadShowsNoErrorPage() {
    QFETCH(bool, superseded);
    EVAL(before, "location.href");
    LoadRecorder loads(m_browser->page());
    // The server does not answer this request until releaseHeld is called, so the load stays in
    // progress.
    const QUrl held = m_server->url("hold");
    m_browser->view()->load(held);
    // Waits until the request reached the server, so the abort below happens mid-load rather than
    // before the load started.
    QTRY_VERIFY(m_server->requestedPaths().contains("/hold"));
    if (superseded) {
        QVERIFY2(m_browser->open("page.html", "after=abort"), qPrintable(m_browser->error()));
    } else {
        m_browser->view()->stop();
        QVERIFY2(m_browser->settle(), qPrintable(m_browser->error()));
        EVAL(after, "location.href");
        // When stopped, the page must stay at the address it had before the held load.
        QCOMPARE(after, before);
    }
    // Released only after the abort, so any late answer has no load left to complete.
    m_server->releaseHeld();
    // Whichever way it was aborted, the held address must never show up as a successful load.
    for (const QWebEngineLoadingInfo& info : loads.infos) {
        QVERIFY2(info.url() != held || info.status() != QWebEngineLoadingInfo::LoadSucceededStatus,
                 qPrintable(loads.describe().join('\n')));
    }
    // Both rows end on a page.html: the new load when superseded, the page init loaded when
    // stopped.
    EVAL(text, "document.getElementById('marker').textContent");
    QCOMPARE(text.toString(), QStringLiteral("test page"));
    EVAL(errorPage, "!!document.querySelector('h2')");
    QCOMPARE(errorPage.toBool(), false);
}

void BrowsingPolicyTest::spotifyLinkGoesToTheDesktop() {
    LoadRecorder loads(m_browser->page());
    EVAL(before, "location.href");
    // The click must reach openExternal through the desktop URL handler.
    QVERIFY(click("spotify-link"));
    QTRY_COMPARE(m_external.size(), 1);
    QCOMPARE(m_external.first(), QUrl("spotify:track:zelk-test"));

    // Follow a plain link afterwards: an error page for the first click would load before it.
    QVERIFY(click("next-link"));
    WAIT_FOR("location.search.startsWith('?from=link') && document.readyState === 'complete'");
    QVERIFY2(m_browser->settle(), qPrintable(m_browser->error()));
    QCOMPARE(m_external.size(), 1);  // handed over once, not also by the engine
    EVAL(after, "location.href");
    QStringList loaded;
    for (const QWebEngineLoadingInfo& info : loads.infos) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            loaded << info.url().toString(QUrl::FullyEncoded);
    }
    // The only successful load is the plain link's target, so the spotify link loaded nothing,
    // neither itself nor an error page.
    QCOMPARE(loaded, QStringList{after.toString()});
    QVERIFY(after != before);
}

void BrowsingPolicyTest::rightClickShowsNoMenu_data() {
    QTest::addColumn<bool>("programPolicy");
    QTest::addColumn<bool>("menuExpected");
    QTest::newRow("program's policy") << true << false;
    // Shows that the check sees a menu when there is one.
    QTest::newRow("control: default policy") << false << true;
}

void BrowsingPolicyTest::rightClickShowsNoMenu() {
    QFETCH(bool, programPolicy);
    QFETCH(bool, menuExpected);
    // The policy is set on the BrowserView inside ZelkWebView; the test first confirms that it is
    // NoContextMenu.
    BrowserView* widget = m_browser->view()->browserWidget();
    QCOMPARE(widget->contextMenuPolicy(), Qt::NoContextMenu);
    if (!programPolicy)
        widget->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The guard restores the program's policy even when a check below fails, so later tests still
    // see it.
    auto restore = qScopeGuard([widget] { widget->setContextMenuPolicy(Qt::NoContextMenu); });

    // Counts contextmenu events, so the wait below knows that the right click reached the page.
    RUN("window.menus = 0; addEventListener('contextmenu', () => ++window.menus)");
    QVERIFY(click("marker", "right"));
    WAIT_FOR("window.menus === 1");
    // One round trip after the event, before looking for a menu.
    SYNC();
    if (menuExpected) {
        // In the control row the menu is awaited and then closed, so it cannot stay open into
        // later tests.
        QTRY_VERIFY(visibleMenu());
        visibleMenu()->close();
    } else {
        QVERIFY(!visibleMenu());
    }
}

void BrowsingPolicyTest::popupWindowHasThePolicy() {
    // popupOpened carries the new popup widget as its first argument.
    QSignalSpy opened(m_browser->client(), &ClientHandler::popupOpened);
    // window.open returns null when no window is made, so true means the page got one.
    EVAL(openedWindow,
         QStringLiteral("window.open(%1) !== null")
             .arg(js(
                 BrowserFixture::pageUrl("page.html", "role=popup").toString(QUrl::FullyEncoded))));
    QCOMPARE(openedWindow.toBool(), true);
    QTRY_COMPARE(opened.count(), 1);
    // QPointer turns null when the popup widget is deleted, which the wait after close relies on.
    QPointer<QWidget> popup = opened.first().first().value<QWidget*>();
    QVERIFY(qobject_cast<BrowserView*>(popup.data()));
    QCOMPARE(popup->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(popup->isWindow());
    QVERIFY(popup->isVisible());
    popup->close();
    QTRY_VERIFY(!popup);
    // Closing must also drop the popup's browser and leave the main page current.
    QTRY_VERIFY(m_browser->client()->popupBrowsers().isEmpty());
    QCOMPARE(m_browser->client()->currentBrowser(), m_browser->page());
}

void BrowsingPolicyTest::acceptsDrag_data() {
    QTest::addColumn<Qt::DropActions>("actions");
    QTest::addColumn<bool>("accepted");
    // Any drag that offers the link action is refused, even with copy or move offered too; a drag
    // that offers no action at all is accepted.
    QTest::newRow("link") << Qt::DropActions(Qt::LinkAction) << false;
    QTest::newRow("copy") << Qt::DropActions(Qt::CopyAction) << true;
    QTest::newRow("move") << Qt::DropActions(Qt::MoveAction) << true;
    QTest::newRow("copy or move") << (Qt::CopyAction | Qt::MoveAction) << true;
    QTest::newRow("copy or link") << (Qt::CopyAction | Qt::LinkAction) << false;
    QTest::newRow("any") << Qt::DropActions(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
                         << false;
    QTest::newRow("none") << Qt::DropActions() << true;
}

void BrowsingPolicyTest::acceptsDrag() {
    QFETCH(Qt::DropActions, actions);
    QFETCH(bool, accepted);
    QCOMPARE(BrowserView::acceptsDrag(actions), accepted);
}

void BrowsingPolicyTest::dragEnterRefusesLinks_data() {
    QTest::addColumn<Qt::DropActions>("actions");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("link") << Qt::DropActions(Qt::LinkAction) << false;
    QTest::newRow("copy or link") << (Qt::CopyAction | Qt::LinkAction) << false;
    QTest::newRow("copy") << Qt::DropActions(Qt::CopyAction) << true;
}

void BrowsingPolicyTest::dragEnterRefusesLinks() {
    QFETCH(Qt::DropActions, actions);
    QFETCH(bool, accepted);
    BrowserView* widget = m_browser->view()->browserWidget();
    // Even an accepted drag is only left, never dropped; the address check at the end shows the
    // page did not go to the dragged URL.
    QMimeData data;
    data.setUrls({QUrl("https://example.invalid/elsewhere.html")});
    QDragEnterEvent enter(QPoint(50, 50), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDragLeaveEvent leave;
    QApplication::sendEvent(widget, &leave);
    EVAL(href, "location.href");
    QVERIFY(href.toString().startsWith(BrowserFixture::pageUrl("page.html").toString()));
}

void BrowsingPolicyTest::downloadGoesWhereTheUserChose_data() {
    QTest::addColumn<bool>("chosen");
    QTest::newRow("saved where the user chose") << true;
    QTest::newRow("cancelled") << false;
}

void BrowsingPolicyTest::downloadGoesWhereTheUserChose() {
    QFETCH(bool, chosen);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("kept.txt"));
    QStringList suggestions;
    // The callback gets the engine's suggested path and returns the user's choice; returning no
    // path is the cancelled case.
    m_browser->client()->setDownloadTarget([&](const QString& suggested) {
        suggestions << suggested;
        return chosen ? target : QString();
    });
    // Cleared on exit so later downloads never call a lambda that refers to this test's locals.
    auto forget = qScopeGuard([this] { m_browser->client()->setDownloadTarget(nullptr); });

    // A data: link with a download name starts a download of the five bytes "hello" under the name
    // note.txt.
    RUN("(() => { const a = document.createElement('a'); a.href = 'data:text/plain,hello';"
        " a.download = 'note.txt'; document.body.append(a); a.click(); a.remove(); })()");
    QTRY_COMPARE(suggestions.size(), 1);
    QVERIFY2(suggestions.first().endsWith(QLatin1String("/note.txt")),
             qPrintable(suggestions.first()));
    if (chosen) {
        // Waits until all five bytes are written before reading the file back.
        QTRY_VERIFY(QFileInfo(target).size() == 5);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("hello"));
    } else {
        // A round trip first, so an unwanted file would have had time to appear before the folder
        // is checked.
        SYNC();
        QVERIFY(QDir(folder.path()).isEmpty());
    }
}

void BrowsingPolicyTest::rendererCrashElsewhereLoadsTheStartAddress() {
    // Leaves a query unanswered in the recorder, so the test can see the crash drop it.
    RUN("T.query('hold across the crash')");
    QTRY_VERIFY(m_browser->queries().held("hold across the crash"));
    const QueryCallbackPtr held = m_browser->queries().held("hold across the crash");
    ZelkPage* page = m_browser->page();
    // The renderer's process id, killed with SIGKILL below; zero or less would mean no renderer.
    const qint64 pid = page->renderProcessPid();
    QVERIFY(pid > 0);

    QSignalSpy terminated(page, &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(terminated.wait(10000));
    // A killed renderer must be reported with some status other than normal termination.
    QVERIFY(terminated.first().first().value<QWebEnginePage::RenderProcessTerminationStatus>() !=
            QWebEnginePage::NormalTerminationStatus);
    // Handled while the signal was delivered: queries dropped, the start address requested.
    QVERIFY(!held->isActive());
    QCOMPARE(page->bridge()->pendingCount(), 0);
    // The page was not on the start address, so the crash handling asks for the start address
    // given with --url.
    QCOMPARE(page->requestedUrl(), m_startUrl);
    QVERIFY(page->isLoading());

    // Waits for the start page to be complete, with its harness loaded, in the new renderer.
    WAIT_FOR(QStringLiteral("location.href === %1 && document.readyState === 'complete' && "
                            "!!window.T")
                 .arg(js(m_startUrl.toString(QUrl::FullyEncoded))));
    QCOMPARE(page->url(), m_startUrl);
    QVERIFY(page->renderProcessPid() > 0);
    // A different process id shows that the page now runs in a new renderer.
    QVERIFY(page->renderProcessPid() != pid);
    // The page in the new renderer can talk to native code again.
    EVAL(api,
         "[typeof window.cefQuery, typeof window.cefQueryCancel, "
         "typeof window.setMessageCallback]");
    QCOMPARE(api, QJsonValue(QJsonArray{"function", "function", "function"}));
    QVERIFY2(m_browser->settle(), qPrintable(m_browser->error()));
}

// The same kill and wait as the first crash test, shared by the last two; each warning says why no
// crash could be produced.
bool BrowsingPolicyTest::crashRenderer() {
    ZelkPage* page = m_browser->page();
    const qint64 pid = page->renderProcessPid();
    if (pid <= 0) {
        qWarning("no renderer to crash");
        return false;
    }
    QSignalSpy terminated(page, &QWebEnginePage::renderProcessTerminated);
    if (::kill(pid_t(pid), SIGKILL) != 0 || !terminated.wait(10000)) {
        qWarning("the renderer %lld did not end", pid);
        return false;
    }
    return true;
}

void BrowsingPolicyTest::rendererCrashOnTheStartPageReloadsIt() {
    QUrl startPage = m_startUrl;
    // The start address with an extra query; it is this exact address, query included, that must
    // come back after the crash.
    startPage.setQuery(QStringLiteral("again=1"));
    QVERIFY2(m_browser->openUrl(startPage), qPrintable(m_browser->error()));
    ZelkPage* page = m_browser->page();
    QTRY_VERIFY(!page->isLoading());
    RUN("T.query('hold across the crash')");
    QTRY_VERIFY(m_browser->queries().held("hold across the crash"));
    const QueryCallbackPtr held = m_browser->queries().held("hold across the crash");
    const qint64 pid = page->renderProcessPid();

    QVERIFY(crashRenderer());
    // The page's own address comes back, in a new renderer, with the bridge.
    QVERIFY(!held->isActive());
    QCOMPARE(page->requestedUrl(), startPage);
    WAIT_FOR(QStringLiteral("location.href === %1 && document.readyState === 'complete' && "
                            "!!window.T && typeof window.cefQuery === 'function'")
                 .arg(js(startPage.toString(QUrl::FullyEncoded))));
    QVERIFY(page->renderProcessPid() > 0);
    QVERIFY(page->renderProcessPid() != pid);
    QVERIFY2(m_browser->settle(), qPrintable(m_browser->error()));
}

// Reloading a page that crashes as it loads would never end: after a few reloads within a minute
// the program's crash page takes its place, and its button brings the page back.
void BrowsingPolicyTest::pageThatKeepsCrashingGetsTheCrashPage() {
    QUrl startPage = m_startUrl;
    startPage.setQuery(QStringLiteral("crashing=1"));
    QVERIFY2(m_browser->openUrl(startPage), qPrintable(m_browser->error()));
    ZelkPage* page = m_browser->page();
    const QString href = startPage.toString(QUrl::FullyEncoded);

    // The cases above reloaded after crashes too: the crash page comes at the fourth crash
    // within the minute at the latest, and every crash before it reloads the page.
    bool crashPage = false;
    // At most four crashes; the loop stops at the first crash that brings up the crash page,
    // recognised by its reload element.
    for (int crash = 1; crash <= 4 && !crashPage; ++crash) {
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(crashRenderer());
        // Either outcome ends the wait: the crash page with its reload button, or the page back at
        // its address with harness and bridge.
        QVERIFY2(m_browser->waitFor(QStringLiteral("document.readyState === 'complete' && "
                                                   "(!!document.getElementById('reload') || "
                                                   "(location.href === %1 && !!window.T && "
                                                   "typeof window.cefQuery === 'function'))")
                                        .arg(js(href))),
                 qPrintable(m_browser->error()));
        EVAL(shown, "!!document.getElementById('reload')");
        crashPage = shown.toBool();
    }
    QVERIFY2(crashPage, "four crashes within a minute and still reloading");
    // The crash page has no harness, so T is undefined there.
    EVAL(bridge, "typeof window.T");
    QCOMPARE(bridge.toString(), QStringLiteral("undefined"));
    // The reload button keeps the crashed page's address in data-url.
    EVAL(target, "document.getElementById('reload').dataset.url");
    QCOMPARE(target.toString(), href);

    // Clicking it must bring the page back with its harness and bridge.
    RUN("document.getElementById('reload').click()");
    WAIT_FOR(QStringLiteral("location.href === %1 && document.readyState === 'complete' && "
                            "!!window.T && typeof window.cefQuery === 'function'")
                 .arg(js(href)));
    QVERIFY2(m_browser->settle(), qPrintable(m_browser->error()));
}

ZELK_GUI_TEST_MAIN(BrowsingPolicyTest)
#include "tst_browsingpolicy.moc"
