#pragma once

#include "browser/CrashReloadLimiter.h"
#include "browser/PageHooks.h"
#include "browser/TrustedContent.h"

#include <QPointer>
#include <QVariantList>
#include <QWebEnginePage>

class QueryBridge;
class QWebEngineLoadingInfo;

// One browser: a page of the engine with the program's browsing policy, its query bridge and its
// event channel. Queries and events pass only while the page shows a trusted document.
class ZelkPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Only documents the trust admits get the bridge and the events.
    ZelkPage(const TrustedContent& trust, PageHooks hooks, QWebEngineProfile* profile,
             QObject* parent);
    ~ZelkPage() override;

    // Null once the page's scripts have had the bridge deleted.
    QueryBridge* bridge() const;
    void dropQueries();
    void sendEvent(const QString& name, const QVariantList& args);
    QWidget* view() const;
    // Whether the document in the main frame is one of the program's own.
    bool showsTrustedDocument() const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);
    void onFeaturePermissionRequested(const QUrl& origin, Feature feature);
    bool admitsQuery(const QString& frameUrl) const;
    void checkBridgeAfterCrashReload();
    void restoreBridge();

    const TrustedContent m_trust;
    const PageHooks m_hooks;
    QPointer<QueryBridge> m_bridge;
    CrashReloadLimiter m_crashReloads;
    bool m_checkBridgeAfterLoad = false;
    int m_bridgeRepairsLeft = 0;
    // The last trust decisions: the page's address changes rarely and a frame's seldom.
    mutable QUrl m_judgedPage;
    mutable bool m_pageTrusted = false;
    mutable QString m_judgedFrame;
    mutable bool m_frameTrusted = false;
};
