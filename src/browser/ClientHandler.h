#pragma once

#include "base/AppDataPaths.h"
#include "browser/QueryCallback.h"
#include "browser/TrustedContent.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <functional>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;
class ZelkPage;

// The one browser client: every browser the program creates goes through it. It owns the engine
// profile, keeps the first browser as the main browser (the one native events go to), hands every
// page's queries to one query handler and carries the browsing policy shared by every page. Apart
// from the event senders it is used on the main thread only.
class ClientHandler : public QObject {
    Q_OBJECT
public:
    // Takes the queries of every page; a query it keeps no callback of is never answered.
    using QueryHandler =
        std::function<void(ZelkPage* page, const QString& request, const QueryCallbackPtr&)>;
    // The file a download is saved to, asked with the suggested path; empty cancels it.
    using DownloadTarget = std::function<QString(const QString& suggestedPath)>;

    // Reads the switch "--url=" (start address after a renderer crash) from the arguments. Only
    // documents below trustedFolder (the application directory) get the page bridge.
    ClientHandler(const QStringList& arguments, const QString& trustedFolder,
                  QObject* parent = nullptr);
    // The same for the program's folders as paths gives them: its own page comes from
    // paths.pageFolder(), and documents below any of paths.trustedFolders() get the bridge.
    ClientHandler(const QStringList& arguments, const AppDataPaths& paths,
                  QObject* parent = nullptr);
    ~ClientHandler() override;

    static QString defaultHomePage();
    // Browsers made and not yet closed.
    int browserCount() const { return m_browserCount; }
    const TrustedContent& trust() const { return m_trust; }
    const AppDataPaths& dataPaths() const { return m_dataPaths; }

    void setQueryHandler(QueryHandler handler) { m_queryHandler = std::move(handler); }
    // Without one every download is cancelled.
    void setDownloadTarget(DownloadTarget target) { m_downloadTarget = std::move(target); }

    // The engine profile, created on first use: a process that never shows a page never starts
    // the engine.
    QWebEngineProfile* profile();
    // A page for a view of the program; the first one alive is the main browser.
    ZelkPage* createBrowser(QObject* parent);
    ZelkPage* currentBrowser() const;
    QList<ZelkPage*> popupBrowsers() const;
    void closeAllPopups();

    QString startupUrl() const { return m_startupUrl; }
    // The main window's page becomes the start address unless the "url" switch named one.
    void setDefaultStartupUrl(const QString& url);

    // Native-to-page events, callable from any thread; they reach the main browser's page in the
    // order each thread raised them, or are dropped when there is no main browser.
    void sendDevicesChanged(int code);
    void sendMacroItem(const QString& a, const QString& b, const QString& c, const QString& d);
    void sendCurrentPropChanged(int propIndex, int proMode);
    void sendNavStateChanged(bool canGoBack, bool canGoForward);
    void sendDeviceData(const QString& hex);
    void sendProcessChanged(const QString& program, bool running);

signals:
    void popupOpened(QWidget* window);
    // The main page starts loading a document (a reload, a navigation, a restart after its
    // renderer died): what the page left running on the native side has nobody to end it now.
    void mainPageLoadStarted();

private:
    ZelkPage* makePage(QObject* parent);
    void pageClosing(ZelkPage* page);
    QWebEnginePage* openPopup();
    void sendEvent(const QString& name, const QVariantList& args);
    void deliverEvent(const QString& name, const QVariantList& args);
    // After a burst of events or a page load, once it has been quiet for a moment, the heap gives
    // back what the burst's queue or the load took.
    void noteEventDelivered();
    void afterBurst();
    void onDownloadRequested(QWebEngineDownloadRequest* download);
    void assertMainThread() const;

    const AppDataPaths m_dataPaths;
    const TrustedContent m_trust;
    QString m_startupUrl;
    bool m_startupUrlFromSwitch = false;
    mutable QMutex m_lock;
    QPointer<ZelkPage> m_mainBrowser;
    QList<ZelkPage*> m_popupBrowsers;
    int m_browserCount = 0;
    QueryHandler m_queryHandler;
    DownloadTarget m_downloadTarget;
    QWebEngineProfile* m_profile = nullptr;
    QTimer m_burstQuiet;
    int m_eventsSinceRelease = 0;
    int m_eventsAtQuietStart = 0;
};
