#include "browser/ZelkPage.h"

#include "base/LogCategories.h"
#include "base/WebLog.h"
#include "browser/EngineProfile.h"
#include "browser/ErrorPage.h"
#include "browser/QueryBridge.h"

#include <QDesktopServices>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

constexpr int kErrAborted = -3;
// A page whose renderer crashes is loaded again at most this often within this time.
constexpr int kCrashReloads = 3;
constexpr qint64 kCrashWindowMs = 60 * 1000;
// Extra loads allowed after a crash reload that came back without the bridge.
constexpr int kBridgeRepairs = 2;
constexpr int kErrUnknownUrlScheme = -302;

bool isSpotify(const QString& url) {
    return url.startsWith(QLatin1String("spotify:"));
}

}  // namespace

ZelkPage::ZelkPage(const TrustedContent& trust, PageHooks hooks, QWebEngineProfile* profile,
                   QObject* parent)
    : QWebEnginePage(profile, parent),
      m_trust(trust),
      m_hooks(std::move(hooks)),
      m_bridge(new QueryBridge(
          [this](const QString& request, const QueryCallbackPtr& callback) {
              if (m_hooks.query) {
                  m_hooks.query(this, request, callback);
              }
          },
          this)),
      m_crashReloads(kCrashReloads, kCrashWindowMs) {
    m_bridge->setAdmission([this](const QString& frameUrl) { return admitsQuery(frameUrl); });
    connect(m_bridge, &QueryBridge::queryRefused, this, [this](const QString& frameUrl) {
        ZELK_WEB_LOG(
            QStringLiteral("client_handler"),
            QStringLiteral("refused a query of %1 shown in %2").arg(frameUrl, url().toString()));
    });
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("zelkBridge"), m_bridge.data());
    setWebChannel(channel);
    setBackgroundColor(QColor(0x22, 0x25, 0x29));
    scripts().insert(bridgeScript(m_trust.rootUrls()));

    connect(this, &QWebEnginePage::loadingChanged, this, &ZelkPage::onLoadingChanged);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &ZelkPage::onRenderProcessTerminated);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            &ZelkPage::onFeaturePermissionRequested);
}

ZelkPage::~ZelkPage() {
    // Queries of this page are never answered, and nothing is sent to it from here on.
    dropQueries();
    if (m_hooks.closing) {
        m_hooks.closing(this);
    }
}

void ZelkPage::dropQueries() {
    if (m_bridge) {
        m_bridge->dropAll();
    }
}

void ZelkPage::sendEvent(const QString& name, const QVariantList& args) {
    // The channel reaches whatever document the main frame shows: a foreign one hears nothing.
    if (m_bridge && showsTrustedDocument()) {
        m_bridge->sendEvent(name, args);
    }
}

bool ZelkPage::showsTrustedDocument() const {
    const QUrl current = url();
    if (current != m_judgedPage || m_judgedPage.isEmpty()) {
        m_judgedPage = current;
        m_pageTrusted = m_trust.admits(current);
    }
    return m_pageTrusted;
}

bool ZelkPage::admitsQuery(const QString& frameUrl) const {
    // The main frame's address is the engine's own; a sub-frame's comes from the bridge script
    // of the trusted top document, which read it from the frame's location. No address stands
    // for the top document itself.
    if (!showsTrustedDocument()) {
        return false;
    }
    if (frameUrl.isEmpty()) {
        return true;
    }
    if (frameUrl != m_judgedFrame || m_judgedFrame.isEmpty()) {
        m_judgedFrame = frameUrl;
        m_frameTrusted = m_trust.admits(frameUrl);
    }
    return m_frameTrusted;
}

QueryBridge* ZelkPage::bridge() const {
    return m_bridge.data();
}

QWidget* ZelkPage::view() const {
    return QWebEngineView::forPage(this);
}

bool ZelkPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (url.scheme() == QLatin1String("spotify")) {
        QDesktopServices::openUrl(url);
        return false;
    }
    if (isMainFrame) {
        dropQueries();  // queries of the old document are never answered
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* ZelkPage::createWindow(WebWindowType type) {
    Q_UNUSED(type);
    return m_hooks.openWindow ? m_hooks.openWindow() : nullptr;
}

void ZelkPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int lineNumber, const QString& sourceId) {
    const int severity = level == ErrorMessageLevel     ? WebLog::Error
                         : level == WarningMessageLevel ? WebLog::Warning
                                                        : WebLog::Info;
    if (WebLog::admits(severity)) {
        WebLog::write(severity, QStringLiteral("CONSOLE"), lineNumber,
                      QStringLiteral("\"%1\", source: %2 (%3)")
                          .arg(message, sourceId, QString::number(lineNumber)));
    }
}

void ZelkPage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (m_hooks.navigationChanged) {
        m_hooks.navigationChanged(history()->canGoBack(), history()->canGoForward());
    }
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && m_checkBridgeAfterLoad) {
        m_checkBridgeAfterLoad = false;
        checkBridgeAfterCrashReload();
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) {
        return;
    }
    // HTTP status pages load like any page; only failures of the load itself get the error page.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        return;
    }
    const int code = info.errorCode();
    const QString failedUrl = info.url().toString();
    if (code == kErrAborted || info.url().scheme() == QLatin1String("data")) {
        return;
    }
    if (code == kErrUnknownUrlScheme && isSpotify(failedUrl)) {
        return;
    }
    qCInfo(lcBrowser) << "load failed" << failedUrl << code << info.errorString();
    setHtml(errorPageHtml(failedUrl, info.errorString(), code), info.url());
}

void ZelkPage::onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode) {
    dropQueries();
    ZELK_WEB_LOG(QStringLiteral("client_handler"),
                 QStringLiteral("renderer terminated, status %1, exit code %2")
                     .arg(int(status))
                     .arg(exitCode));
    if (status == NormalTerminationStatus) {
        return;
    }
    const QString startupUrl = m_hooks.startAddress ? m_hooks.startAddress() : QString();
    const QUrl crashed = url();
    if (startupUrl == QLatin1String("chrome://crash") || crashed.isEmpty()) {
        return;
    }
    // The program's own page comes back as it was; any other page gives way to the start address.
    const bool onStartPage = crashed.toString().toLower().startsWith(startupUrl.toLower());
    const QUrl target = onStartPage ? crashed : QUrl(startupUrl);
    if (m_crashReloads.allowReload()) {
        m_checkBridgeAfterLoad = true;
        m_bridgeRepairsLeft = kBridgeRepairs;
        load(target);
        return;
    }
    ZELK_WEB_LOG(
        QStringLiteral("client_handler"),
        QStringLiteral("renderer keeps crashing on %1; not reloaded again").arg(target.toString()));
    setHtml(crashPageHtml(target.toString(QUrl::FullyEncoded)), target);
}

// The engine does not always hand the page's scripts to a renderer restarted after a crash, and
// the page would then stay without a bridge. Given again to the running renderer, the script is
// there for one more load.
void ZelkPage::checkBridgeAfterCrashReload() {
    if (!showsTrustedDocument()) {
        return;
    }
    runJavaScript(QStringLiteral("typeof window.cefQuery === 'function'"),
                  [page = QPointer<ZelkPage>(this)](const QVariant& hasBridge) {
                      if (page && !hasBridge.toBool() && page->showsTrustedDocument()) {
                          page->restoreBridge();
                      }
                  });
}

void ZelkPage::restoreBridge() {
    if (m_bridgeRepairsLeft == 0) {
        ZELK_WEB_LOG(QStringLiteral("client_handler"),
                     QStringLiteral("page came back without its bridge and could not get it"));
        return;
    }
    --m_bridgeRepairsLeft;
    ZELK_WEB_LOG(QStringLiteral("client_handler"),
                 QStringLiteral("page came back without its bridge; reloading"));
    scripts().clear();
    scripts().insert(bridgeScript(m_trust.rootUrls()));
    m_checkBridgeAfterLoad = true;
    triggerAction(QWebEnginePage::Reload);
}

void ZelkPage::onFeaturePermissionRequested(const QUrl& origin, Feature feature) {
    const PermissionPolicy policy =
        feature == Geolocation ? PermissionGrantedByUser : PermissionDeniedByUser;
    setFeaturePermission(origin, feature, policy);
}
