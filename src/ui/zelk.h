#pragma once

#include "browser/QueryCallback.h"
#include "shell/MainWindowHost.h"

#include <QRect>
#include <QUrl>
#include <QWidget>

class ClientHandler;
class CommandDispatcher;
class ProfileCache;
class ZelkWebView;

// The client's one top-level window: frameless, its whole area the page. It hands the page's
// commands to the command table and writes the profile documents the page edited.
class zelk : public QWidget, public MainWindowHost {
    Q_OBJECT
public:
    // clientSize is the "clientSize" setting ("width,height").
    zelk(ClientHandler& client, const CommandDispatcher& dispatcher, ProfileCache& profiles,
         const QString& clientSize, QWidget* parent = nullptr);
    ~zelk() override;

    static QSize initialSize(const QString& clientSize);
    static QUrl pageUrl();
    // "file://" + the application directory + path, as the page wrote the path.
    static QUrl applicationPageUrl(const QString& path);

    QWidget* widget() override { return this; }
    void flushProfiles() override;
    void bringToFront() override;
    void hideToTray() override;
    // No global hot keys are registered by this window.
    bool hotKeyRegistered(const QString& key) const override;

    ZelkWebView* webView() const { return m_webView; }
    QRect normalGeometry() const { return m_normalGeometry; }

    void loadPageUrl(const QString& path);

public slots:
    void reload_currentPage();
    void onJsMessage(const QString& name, const QueryCallbackPtr& callbackPtr);
    void onCurrentPropChanged(int propIndex, int proMode);
    void onshowWidget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ClientHandler& m_client;
    const CommandDispatcher& m_dispatcher;
    ProfileCache& m_profiles;
    ZelkWebView* m_webView = nullptr;
    QRect m_normalGeometry;
};
