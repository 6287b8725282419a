#include "ui/zelk.h"

#include "browser/ClientHandler.h"
#include "browser/WebLog.h"
#include "browser/WindowCommand.h"
#include "browser/ZelkPage.h"
#include "browser/ZelkWebView.h"
#include "commands/CommandDispatcher.h"
#include "profiles/ProfileCache.h"
#include "ui/PageReply.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QResizeEvent>
#include <QScreen>

namespace {
const QString kLogTag = QStringLiteral("pspecific_wnd");
}  // namespace

zelk::zelk(ClientHandler& client, const CommandDispatcher& dispatcher, ProfileCache& profiles,
           const QString& clientSize, QWidget* parent)
    : QWidget(parent), m_client(client), m_dispatcher(dispatcher), m_profiles(profiles) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zelkClass"));
    }
    const QSize size = initialSize(clientSize);
    resize(size);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/zelk/desk_icon")));

    m_webView = new ZelkWebView(m_client, this);
    m_webView->resize(size);
    setMinimumSize(size);
    setMouseTracking(true);

    const QUrl url = pageUrl();
    m_client.setDefaultStartupUrl(url.toString());
    m_client.setBeforeMinimise([this] { flushProfiles(); });
    m_client.setMainWindowHandle(this);
    m_webView->load(url);
    connect(m_webView, &ZelkWebView::jsMessage, this, &zelk::onJsMessage);

    installEventFilter(this);
    setWindowTitle(kMainWindowTitle);
}

zelk::~zelk() {
    m_client.setBeforeMinimise(nullptr);
    if (m_client.mainWindowHandle() == this) {
        m_client.setMainWindowHandle(nullptr);
    }
    delete m_webView;
    m_webView = nullptr;
}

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

void zelk::flushProfiles() {
    const FlushResult result = m_profiles.flush();
    if (!result.ok) {
        ZELK_WEB_LOG(kLogTag, result.error);
    }
}

void zelk::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    activateWindow();
    show();
    raise();
}

void zelk::hideToTray() {
    hide();
    flushProfiles();
}

bool zelk::hotKeyRegistered(const QString& key) const {
    Q_UNUSED(key);
    return false;
}

void zelk::loadPageUrl(const QString& path) {
    const QUrl url = applicationPageUrl(path);
    if (!url.isEmpty() && m_webView->browser()) {
        m_webView->browser()->load(url);
    }
}

void zelk::reload_currentPage() {
    m_webView->reload();
}

void zelk::onJsMessage(const QString& name, const QueryCallbackPtr& callbackPtr) {
    // The window's own requests are never answered.
    switch (recogniseWindowCommand(name)) {
        case WindowCommand::Maximise:
            m_normalGeometry = geometry();
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                setGeometry(screen->availableGeometry());
            }
            callbackPtr->release();
            return;
        case WindowCommand::Restore:
            setGeometry(m_normalGeometry);
            callbackPtr->release();
            return;
        case WindowCommand::Move:
        case WindowCommand::Minimise:
        case WindowCommand::None:
            break;
    }
    deliverReply(m_dispatcher.dispatchRequest(name), callbackPtr);
}

void zelk::onCurrentPropChanged(int propIndex, int proMode) {
    m_client.sendCurrentPropChanged(propIndex, proMode);
}

void zelk::onshowWidget() {
    show();
}

bool zelk::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::WindowActivate) {
        m_client.setListener(m_webView);
        m_client.setMainWindowHandle(this);
    }
    return false;
}

void zelk::resizeEvent(QResizeEvent* event) {
    m_webView->resize(event->size());
    QWidget::resizeEvent(event);
}

void zelk::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}
