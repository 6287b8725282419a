/*
 * Builds the client's frameless main window around a web view that fills it, and carries out the
 * host requests declared by MainWindowHost: tray icon, two global hot keys, the popup, page
 * loading, file choosing and the process monitor. The constructor reads the window size and the
 * stored key sequences through the SettingReader, loads the start page and starts the monitor.
 * Pages resolve through ownPageUrl, which prefers a user's copy when the client's paths keep user
 * data apart. Profiles are flushed before the window hides, the monitor restarts or the program
 * exits.
 */
#include "ui/zelk.h"

#include "automation/ProcessMonitorThread.h"
#include "base/WebLog.h"
#include "browser/ClientHandler.h"
#include "browser/FrameResizer.h"
#include "browser/PopWidget.h"
#include "browser/WindowPlaceKeeper.h"
#include "browser/WindowScreenFit.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"
#include "platform/GlobalHotKeyRule.h"
#include "platform/GlobalShortcut.h"
#include "profiles/ProfileCache.h"
#include "shell/QuitRequest.h"
#include "ui/FileChooser.h"
#include "ui/SystemTray.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QResizeEvent>
#include <QStandardPaths>

namespace {

const QString kLogTag = QStringLiteral("pspecific_wnd");
// These keys are both the setting names read for the stored sequences and the ids given to the
// desktop through describe.
const QString kShowConf = QStringLiteral("showConf");
const QString kTestTool = QStringLiteral("testTool");

}  // namespace

// The handler and cache are held by reference, so both must outlive the window.
zelk::zelk(ClientHandler& client, ProfileCache& profiles, SettingReader setting,
           std::function<void()> exitProgram, QWidget* parent)
    : QWidget(parent),
      m_client(client),
      m_profiles(profiles),
      m_setting(std::move(setting)),
      m_exitProgram(std::move(exitProgram)) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zelkClass"));
    }
    const QSize size = initialSize(m_setting(QStringLiteral("clientSize")));
    resize(size);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/zelk/desk_icon")));

    // The view is a child of the window and follows its size here and in every resize event, so
    // the page covers the whole frameless area.
    m_webView = new ZelkWebView(m_client, this);
    // The configured size is the least the window takes, but never more than its screen offers.
    new WindowScreenFit(this, size);
    m_webView->resize(this->size());
    setMouseTracking(true);
    new FrameResizer(this);
    new WindowPlaceKeeper(this);

    const QUrl url = ownPageUrl(QStringLiteral("/view/index.html"));
    m_client.setDefaultStartupUrl(url.toString());
    m_webView->load(url);

    // Both shortcuts must exist before setHotKey or suspendHotKeys runs, since suspendHotKeys uses
    // them without a null check.
    m_showConfShortcut = GlobalShortcut::create(this);
    m_testToolShortcut = GlobalShortcut::create(this);
    // Desktops that list the programs' keys (through the portal) show these and keep the
    // user's choice under the id.
    m_showConfShortcut->describe(kShowConf, QStringLiteral("Show or hide the Korvanite popup"));
    m_testToolShortcut->describe(kTestTool, QStringLiteral("Open the Korvanite test tool"));
    // A structured binding cannot be captured by a lambda before C++20, hence the init-capture.
    // These connections come before the stored keys are set below, so reports caused by that
    // setting reach the log.
    for (const auto& [key, shortcut] :
         {std::pair{kShowConf, m_showConfShortcut.get()}, {kTestTool, m_testToolShortcut.get()}}) {
        connect(shortcut, &GlobalShortcut::registrationChanged, this, [key = key](bool registered) {
            ZELK_WEB_LOG(kLogTag, QStringLiteral("hot key %1 %2 by the desktop")
                                      .arg(key, registered ? QStringLiteral("registered")
                                                           : QStringLiteral("released")));
        });
    }
    // An empty setting leaves the shortcut without a key; a stored sequence that fails to register
    // is only logged.
    for (const QString& key : {kShowConf, kTestTool}) {
        const QString sequence = m_setting(key);
        if (!sequence.isEmpty()) {
            setHotKey(key, sequence);
        }
    }
    connect(m_showConfShortcut.get(), &GlobalShortcut::activated, this, &zelk::showMouseConf);
    connect(m_testToolShortcut.get(), &GlobalShortcut::activated, this, &zelk::openTestTool);
    // A suspension is for a field of the client's own page: it ends when the keyboard goes to
    // another program.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Any state other than active lifts a suspension set by suspendHotKeys(true).
                if (state != Qt::ApplicationActive) {
                    suspendHotKeys(false);
                }
            });
    restartProcessMonitor();
    setWindowTitle(kMainWindowTitle);
}

zelk::~zelk() {
    // Ends at once and sends nothing more.
    m_processMonitor.reset();
    // The tray, popup and web view are deleted here in this order, before the base destructor
    // deletes the remaining children.
    delete m_tray;
    m_tray = nullptr;
    m_showConfShortcut.reset();
    m_testToolShortcut.reset();
    // data() is null once the popup was destroyed elsewhere, and deleting null does nothing.
    delete m_popup.data();
    delete m_webView;
    m_webView = nullptr;
}

// Reads "width,height" in decimal: "1024,768" gives 1024x768, "1024" has one part and gives
// 800x600, and ",768" keeps its empty part and gives 0x768, because toInt yields 0 for text that
// is not a number.
QSize zelk::initialSize(const QString& clientSize) {
    const QStringList parts = clientSize.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        return QSize(800, 600);
    }
    return QSize(parts.at(0).toInt(nullptr, 10), parts.at(1).toInt(nullptr, 10));
}

QUrl zelk::pageUrl() {
    return applicationPageUrl(QStringLiteral("/view/index.html"));
}

QUrl zelk::applicationPageUrl(const QString& path) {
    const QUrl directory = QUrl::fromLocalFile(QCoreApplication::applicationDirPath());
    return QUrl(directory.toString(QUrl::FullyEncoded) + path);
}

QUrl zelk::ownPageUrl(const QString& path) const {
    const AppDataPaths& paths = m_client.dataPaths();
    if (!paths.keepsUserDataApart()) {
        return applicationPageUrl(path);
    }
    // The page's path may carry a query or fragment; only the file part picks the folder.
    const QUrl relative(path.startsWith(QLatin1Char('/')) ? path.mid(1) : path);
    // For "/view/index.html?lang=en" the relative path is "view/index.html"; if that file exists
    // in the writable location the whole URL, query kept, points into dataDir, otherwise into
    // applicationDir.
    const QString folder = QFileInfo::exists(paths.writablePath(relative.path()))
                               ? paths.dataDir()
                               : paths.applicationDir();
    return QUrl(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + QLatin1Char('/') +
                relative.toString(QUrl::FullyEncoded));
}

void zelk::setUpTray() {
    // Only one tray is ever made; later calls return here.
    if (m_tray) {
        return;
    }
    m_tray = new SystemTray(this);
    m_tray->show();
    connect(m_tray, &QSystemTrayIcon::activated, this, &zelk::onSystemtrayActive,
            Qt::UniqueConnection);
    connect(m_tray, &SystemTray::showWidget, this, &zelk::onshowWidget);
    connect(m_tray, &SystemTray::closeApp, this, &zelk::oncloseApp);
}

void zelk::flushProfiles() {
    const FlushResult result = m_profiles.flush();
    // A failed flush is only logged; callers go on hiding, quitting or restarting regardless.
    if (!result.ok) {
        ZELK_WEB_LOG(kLogTag, result.error);
    }
}

void zelk::bringToFront() {
    // Only the minimized bit is cleared, so a maximized state survives, and the active flag is
    // added.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    activateWindow();
    show();
    raise();
}

void zelk::openTestTool() {
    // The key and the action are held for the page's settings; this build has no test tool.
    ZELK_WEB_LOG(kLogTag, QStringLiteral("test tool asked for; this build has none"));
}

bool zelk::showsTrayIcon() const {
    // True only after setUpTray made the icon and while the platform reports a tray to show it in.
    return m_tray && QSystemTrayIcon::isSystemTrayAvailable();
}

bool zelk::hideToTray() {
    // With no tray icon shown (no notification area on X11, no StatusNotifier host over D-Bus)
    // a hidden window could not be brought back: the task bar keeps it reachable instead.
    if (!showsTrayIcon()) {
        flushProfiles();
        showMinimized();
        return false;
    }
    // The window hides and profiles are written; true tells the caller it went to the tray.
    quitApp();
    return true;
}

// Any key other than the two gives null, which makes hotKeyRegistered and setHotKey return false.
GlobalShortcut* zelk::shortcutFor(const QString& key) const {
    if (key == kShowConf) {
        return m_showConfShortcut.get();
    }
    if (key == kTestTool) {
        return m_testToolShortcut.get();
    }
    return nullptr;
}

bool zelk::hotKeyRegistered(const QString& key) const {
    const GlobalShortcut* shortcut = shortcutFor(key);
    return shortcut && shortcut->isRegistered();
}

bool zelk::setHotKey(const QString& key, const QString& sequence) {
    GlobalShortcut* shortcut = shortcutFor(key);
    if (!shortcut) {
        return false;
    }
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::NativeText);
    const bool registered = shortcut->setShortcut(keys);
    // The hint is added only for a sequence of one chord that isGlobalHotKeyAllowed turns down;
    // other failures log without it.
    if (!registered) {
        ZELK_WEB_LOG(kLogTag,
                     QStringLiteral("hot key %1 \"%2\" not registered%3")
                         .arg(key, sequence,
                              keys.count() == 1 && !isGlobalHotKeyAllowed(keys)
                                  ? QStringLiteral(": a key that types is never taken from "
                                                   "other programs; add Ctrl, Alt or Super")
                                  : QString()));
    }
    return registered;
}

void zelk::suspendHotKeys(bool suspended) {
    m_showConfShortcut->setSuspended(suspended);
    m_testToolShortcut->setSuspended(suspended);
}

void zelk::goBack() {
    m_webView->back();
}

void zelk::goForward() {
    m_webView->forward();
}

void zelk::restartProcessMonitor() {
    // Profiles are flushed before the new monitor is made.
    flushProfiles();
    // The old monitor has ended, and will never report again, before the new one starts.
    m_processMonitor.reset();
    // The callback captures the handler, not the window, and passes each index and running flag to
    // sendProcessChanged.
    ClientHandler* client = &m_client;
    m_processMonitor = std::make_unique<ProcessMonitorThread>(
        m_client.dataPaths().readablePath(QStringLiteral("view/xml/configuration.xml")),
        [client](const QString& index, bool running) {
            client->sendProcessChanged(index, running);
        },
        ProcessMonitorThread::kPollInterval,
        [](const QString& line) { ZELK_WEB_LOG(QStringLiteral("process_moniter"), line); });
}

void zelk::loadPage(const QString& path) {
    const QUrl url = ownPageUrl(path);
    // Only the program's own pages: a path that leads out of its folder would put any local file
    // into the page that holds the bridge.
    if (!m_client.trust().admits(url)) {
        ZELK_WEB_LOG(kLogTag, QStringLiteral("refused to load %1").arg(url.toString()));
        return;
    }
    // Nothing is loaded while the view has no ZelkPage.
    if (ZelkPage* browser = m_webView->browser()) {
        browser->load(url);
    }
}

std::optional<QString> zelk::chooseFile(FileChoice choice) {
    // One chooser for the window's life, so each dialog starts where the last one was used.
    auto* chooser = findChild<FileChooser*>(QString(), Qt::FindDirectChildrenOnly);
    if (!chooser) {
        chooser = new FileChooser(this);
    }
    return chooser->choose(choice);
}

// Hides rather than ending the program, then writes the profiles.
void zelk::quitApp() {
    hide();
    flushProfiles();
}

void zelk::onSystemtrayActive(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Unknown:
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::Trigger:
            // setWindowState replaces the whole state, so a minimized window comes back
            // unminimized.
            setWindowState(Qt::WindowActive);
            show();
            break;
        case QSystemTrayIcon::Context:
            if (m_tray) {
                // The menu language is read from the setting each time the context menu is asked
                // for, so a change applies without a restart.
                m_tray->setMenuLanguage(m_setting(QStringLiteral("language")));
            }
            break;
        case QSystemTrayIcon::MiddleClick:
            break;
    }
}

void zelk::onshowWidget() {
    show();
}

void zelk::oncloseApp() {
    flushProfiles();
    // Without an exitProgram function, requestQuit ends the program instead.
    if (m_exitProgram) {
        m_exitProgram();
    } else {
        requestQuit();
    }
}

void zelk::showMouseConf() {
    // A toggle: the first call builds and shows the popup, a call while it is hidden shows it
    // again, and a call while it is visible schedules its deletion and clears the pointer, so the
    // next call builds a fresh one.
    if (!m_popup) {
        m_popup = new PopWidget(m_client, ownPageUrl(QStringLiteral("/view/index.html")), this);
    }
    if (!m_popup->isVisible()) {
        m_popup->show();
        return;
    }
    m_popup->deleteLater();
    m_popup = nullptr;
}

void zelk::resizeEvent(QResizeEvent* event) {
    m_webView->resize(event->size());
    QWidget::resizeEvent(event);
}

void zelk::closeEvent(QCloseEvent* event) {
    // The close is ignored so the window, view and monitor stay alive; ending goes through
    // oncloseApp.
    hide();
    event->ignore();
}
