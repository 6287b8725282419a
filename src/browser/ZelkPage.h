#pragma once

#include "browser/ClientHandler.h"
#include "browser/CrashReloadLimiter.h"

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
    ZelkPage(ClientHandler* client, QWebEngineProfile* profile, bool isPopup, QObject* parent,
             ClientHandler::Listener* owner = nullptr);
    ~ZelkPage() override;

    // Null once the page's scripts have had the bridge deleted.
    QueryBridge* bridge() const;
    void dropQueries();
    void sendEvent(const QString& name, const QVariantList& args);
    int browserId() const { return m_browserId; }
    bool isPopup() const { return m_isPopup; }
    QWidget* view() const;
    // The view that answers this page's queries; null for a page opened by another page.
    ClientHandler::Listener* owner() const { return m_owner; }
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

    ClientHandler* m_client;
    ClientHandler::Listener* const m_owner;
    QPointer<QueryBridge> m_bridge;
    const int m_browserId;
    const bool m_isPopup;
    CrashReloadLimiter m_crashReloads;
    bool m_checkBridgeAfterLoad = false;
    int m_bridgeRepairsLeft = 0;
    // The last trust decisions: the page's address changes rarely and a frame's seldom.
    mutable QUrl m_judgedPage;
    mutable bool m_pageTrusted = false;
    mutable QString m_judgedFrame;
    mutable bool m_frameTrusted = false;
};
