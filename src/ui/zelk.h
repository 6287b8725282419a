#pragma once

#include "browser/PopWidget.h"
#include "shell/MainWindowHost.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class ClientHandler;
class GlobalShortcut;
class ProcessMonitorThread;
class ProfileCache;
class SystemTray;
class ZelkWebView;

// The client's one top-level window: frameless, its whole area the page. It writes the profile
// documents the page edited, and keeps the tray icon, the two global hot keys and the popup
// window.
class zelk : public QWidget, public MainWindowHost {
    Q_OBJECT
public:
    // The current value of a client setting ("" when absent).
    using SettingReader = std::function<QString(const QString& key)>;

    // exitProgram writes what is pending and ends the program: the tray's Exit leads there.
    zelk(ClientHandler& client, ProfileCache& profiles, SettingReader setting,
         std::function<void()> exitProgram, QWidget* parent = nullptr);
    ~zelk() override;

    static QSize initialSize(const QString& clientSize);
    static QUrl pageUrl();
    // "file://" + the application directory + path, as the page wrote the path.
    static QUrl applicationPageUrl(const QString& path);
    // The same for the folders the client handler was given: the user's copy of an installed
    // page wins over the installed file.
    QUrl ownPageUrl(const QString& path) const;

    QWidget* widget() override { return this; }
    void setUpTray() override;
    void flushProfiles() override;
    void bringToFront() override;
    void togglePopup() override { showMouseConf(); }
    void openTestTool() override;
    bool hideToTray() override;
    bool showsTrayIcon() const override;
    bool hotKeyRegistered(const QString& key) const override;
    bool setHotKey(const QString& key, const QString& sequence) override;
    void suspendHotKeys(bool suspended) override;
    void goBack() override;
    void goForward() override;
    void loadPage(const QString& path) override;
    void restartProcessMonitor() override;
    std::optional<QString> chooseFile(FileChoice choice) override;

    ZelkWebView* webView() const { return m_webView; }
    SystemTray* tray() const { return m_tray; }
    PopWidget* popup() const { return m_popup; }

public slots:
    void quitApp();
    void onSystemtrayActive(QSystemTrayIcon::ActivationReason reason);
    void onshowWidget();
    void oncloseApp();
    void showMouseConf();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    GlobalShortcut* shortcutFor(const QString& key) const;

    ClientHandler& m_client;
    ProfileCache& m_profiles;
    SettingReader m_setting;
    std::function<void()> m_exitProgram;
    SystemTray* m_tray = nullptr;
    std::unique_ptr<GlobalShortcut> m_showConfShortcut;
    std::unique_ptr<GlobalShortcut> m_testToolShortcut;
    ZelkWebView* m_webView = nullptr;
    QPointer<PopWidget> m_popup;
    std::unique_ptr<ProcessMonitorThread> m_processMonitor;
};
