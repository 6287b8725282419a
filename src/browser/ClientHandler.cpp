/*
 * Routes every page made by makePage through this object: each page gets hooks that pass its
 * queries, new-window requests, navigation state and closing back here, and is counted in
 * m_browserCount. The first page made by createBrowser while no main browser is alive becomes the
 * main browser, read and written under m_lock. Events raised on any thread are moved to this
 * object's thread and delivered to the main browser. Delivered events and finished loads start a
 * single-shot quiet timer, and only a whole interval without new events resets the count and
 * releases free heap memory.
 */
#include "browser/ClientHandler.h"

#include "base/LogCategories.h"
#include "base/WebLog.h"
#include "browser/EngineProfile.h"
#include "browser/PopupBrowserWindow.h"
#include "browser/QueryBridge.h"
#include "browser/ZelkPage.h"
#include "platform/HeapRelease.h"

#include <QDir>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace {
// Events in a row that make a burst, and the quiet after which it is over.
constexpr int kBurstEvents = 5000;
constexpr int kBurstQuietMs = 500;
}  // namespace

ClientHandler::ClientHandler(const QStringList& arguments, const QString& trustedFolder,
                             QObject* parent)
    : ClientHandler(arguments, AppDataPaths(trustedFolder, QString()), parent) {}

ClientHandler::ClientHandler(const QStringList& arguments, const AppDataPaths& paths,
                             QObject* parent)
    : QObject(parent), m_dataPaths(paths), m_trust(paths.trustedFolders()) {
    // Each "--url=" argument overwrites the one before, so the last decides; a bare "--url="
    // leaves the address empty, which counts as no switch and gets the home page.
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("--url="))) {
            m_startupUrl = argument.mid(6);
        }
    }
    // Taken before the home page fills m_startupUrl; setDefaultStartupUrl reads it to leave a
    // switch address alone.
    m_startupUrlFromSwitch = !m_startupUrl.isEmpty();
    m_burstQuiet.setSingleShot(true);
    m_burstQuiet.setInterval(kBurstQuietMs);
    connect(&m_burstQuiet, &QTimer::timeout, this, &ClientHandler::afterBurst);
    if (!m_startupUrlFromSwitch) {
        m_startupUrl = defaultHomePage();
    }
}

ClientHandler::~ClientHandler() {
    closeAllPopups();
    // makePage adds one and pageClosing takes one away, so a positive count means pages that never
    // reported closing.
    if (m_browserCount > 0) {
        qCWarning(lcBrowser) << m_browserCount << "browsers still alive when the client goes";
    }
    // profile() creates the profile without a parent, so nothing else deletes it.
    delete m_profile;
}

QString ClientHandler::defaultHomePage() {
    return QStringLiteral("https://www.korvanite.com/");
}

void ClientHandler::assertMainThread() const {
    Q_ASSERT(QThread::currentThread() == thread());
}

QWebEngineProfile* ClientHandler::profile() {
    // Created along with the first page; downloadRequested is connected only here, once, so
    // downloads from pages on this profile come to onDownloadRequested.
    if (!m_profile) {
        m_profile = createEngineProfile(nullptr);
        connect(m_profile, &QWebEngineProfile::downloadRequested, this,
                &ClientHandler::onDownloadRequested);
    }
    return m_profile;
}

ZelkPage* ClientHandler::makePage(QObject* parent) {
    PageHooks hooks;
    hooks.query = [this](ZelkPage* page, const QString& request, const QueryCallbackPtr& callback) {
        // Until setQueryHandler is called, a query is dropped and its callback is never called.
        if (m_queryHandler) {
            m_queryHandler(page, request, callback);
        }
    };
    hooks.openWindow = [this] { return openPopup(); };
    hooks.navigationChanged = [this](bool canGoBack, bool canGoForward) {
        sendNavStateChanged(canGoBack, canGoForward);
    };
    hooks.startAddress = [this] { return m_startupUrl; };
    hooks.closing = [this](ZelkPage* page) { pageClosing(page); };
    ++m_browserCount;
    auto* page = new ZelkPage(m_trust, std::move(hooks), profile(), parent);
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] {
        if (page == currentBrowser()) {
            emit mainPageLoadStarted();
        }
    });
    // Loading a page leaves freed heap behind as a burst of events does.
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        // A load that finishes while the timer already runs joins that wait; otherwise the current
        // event count becomes the mark that afterBurst compares against.
        if (!m_burstQuiet.isActive()) {
            m_eventsAtQuietStart = m_eventsSinceRelease;
            m_burstQuiet.start();
        }
    });
    return page;
}

ZelkPage* ClientHandler::createBrowser(QObject* parent) {
    assertMainThread();
    ZelkPage* page = makePage(parent);
    QMutexLocker lock(&m_lock);
    // A later createBrowser becomes main only once the previous main page is gone; pages made by
    // openPopup never become main.
    if (!m_mainBrowser) {
        m_mainBrowser = page;
    }
    return page;
}

ZelkPage* ClientHandler::currentBrowser() const {
    QMutexLocker lock(&m_lock);
    // The QPointer reads as null once the page object is destroyed, even before pageClosing runs.
    return m_mainBrowser.data();
}

QList<ZelkPage*> ClientHandler::popupBrowsers() const {
    assertMainThread();
    return m_popupBrowsers;
}

void ClientHandler::closeAllPopups() {
    assertMainThread();
    // Iterates a copy, since pageClosing removes entries from m_popupBrowsers and may run while
    // windows are deleted.
    const QList<ZelkPage*> popups = m_popupBrowsers;
    for (ZelkPage* popup : popups) {
        delete popup->view();  // the popup window owns its page
    }
    m_popupBrowsers.clear();
}

void ClientHandler::setDefaultStartupUrl(const QString& url) {
    if (!m_startupUrlFromSwitch) {
        m_startupUrl = url;
    }
}

void ClientHandler::pageClosing(ZelkPage* page) {
    assertMainThread();
    {
        QMutexLocker lock(&m_lock);
        if (m_mainBrowser == page) {
            m_mainBrowser.clear();
        }
    }
    m_popupBrowsers.removeOne(page);
    --m_browserCount;
}

QWebEnginePage* ClientHandler::openPopup() {
    assertMainThread();
    ZelkPage* page = makePage(nullptr);
    m_popupBrowsers.append(page);
    auto* window = new PopupBrowserWindow(page);
    window->show();
    window->activateWindow();
    window->setFocus();
    emit popupOpened(window);
    return window->browser();
}

void ClientHandler::sendDevicesChanged(int code) {
    sendEvent(QStringLiteral("devicesChanged"), {code});
}

void ClientHandler::sendMacroItem(const QString& a, const QString& b, const QString& c,
                                  const QString& d) {
    sendEvent(QStringLiteral("macroItem"), {a, b, c, d});
}

void ClientHandler::sendCurrentPropChanged(int propIndex, int proMode) {
    sendEvent(QStringLiteral("currentPropChanged"), {propIndex, proMode});
}

void ClientHandler::sendNavStateChanged(bool canGoBack, bool canGoForward) {
    sendEvent(QStringLiteral("navStateChanged"), {canGoBack, canGoForward});
}

void ClientHandler::sendDeviceData(const QString& hex) {
    sendEvent(QStringLiteral("onDeviceData"), {hex});
}

void ClientHandler::sendProcessChanged(const QString& program, bool running) {
    sendEvent(QStringLiteral("onProcessChanged"), {program, running});
}

void ClientHandler::sendEvent(const QString& name, const QVariantList& args) {
    // On the owning thread the event goes out at once; from elsewhere, name and args are copied
    // into a call queued to this object's thread.
    if (QThread::currentThread() == thread()) {
        deliverEvent(name, args);
        return;
    }
    // Queued calls from one thread run in the order they were made.
    QMetaObject::invokeMethod(
        this, [this, name, args] { deliverEvent(name, args); }, Qt::QueuedConnection);
}

void ClientHandler::deliverEvent(const QString& name, const QVariantList& args) {
    // With no main browser the event is dropped, but it still counts toward a burst.
    if (ZelkPage* browser = currentBrowser()) {
        browser->sendEvent(name, args);
    }
    noteEventDelivered();
}

void ClientHandler::noteEventDelivered() {
    ++m_eventsSinceRelease;
    // With 5000 events and 500 ms: the 5000th event since the last release starts the wait with
    // mark 5000; if 120 more arrive within 500 ms, afterBurst sees 5120, moves the mark and waits
    // again.
    if (m_eventsSinceRelease >= kBurstEvents && !m_burstQuiet.isActive()) {
        m_eventsAtQuietStart = m_eventsSinceRelease;
        m_burstQuiet.start();
    }
}

void ClientHandler::afterBurst() {
    if (m_eventsSinceRelease != m_eventsAtQuietStart) {
        // Still going: wait for the quiet.
        m_eventsAtQuietStart = m_eventsSinceRelease;
        m_burstQuiet.start();
        return;
    }
    // Zeroed first so the next burst counts from nothing, whether this wait began with events or a
    // load.
    m_eventsSinceRelease = 0;
    releaseFreeHeapMemory();
}

void ClientHandler::onDownloadRequested(QWebEngineDownloadRequest* download) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With no documents folder, or one that cannot be created, the suggestion is the bare file
    // name.
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        folder.clear();
    }
    const QString suggested = folder.isEmpty()
                                  ? download->suggestedFileName()
                                  : QDir(folder).filePath(download->suggestedFileName());
    // With no target callback, or an empty answer, the download is cancelled.
    const QString chosen = m_downloadTarget ? m_downloadTarget(suggested) : QString();
    if (chosen.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(chosen);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    // Only a completed download is logged; a cancelled or interrupted one finishes silently.
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [download] {
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            ZELK_WEB_LOG(
                QStringLiteral("client_handler"),
                QStringLiteral("download complete: ") +
                    QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
        }
    });
    download->accept();
}
