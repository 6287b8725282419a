#pragma once

#include "commands/SettingsHost.h"
#include "device/DeviceList.h"
#include "platform/AppDataPaths.h"
#include "shell/MainWindowHost.h"
#include "update/check/UpdatePresenter.h"

#include <QPointer>

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMap>
#include <functional>
#include <memory>

// The client's application object: keeps one instance running, holds the client settings of
// conf.xml and the snapshot of connected devices, and owns the main window.
class UpdateCheck;

class cefApplication : public QApplication, public SettingsHost {
    Q_OBJECT
public:
    using MainWindowFactory = std::function<MainWindowHost*()>;

    cefApplication(int& argc, char** argv);
    ~cefApplication() override;

    static QString instanceServerName();
    // The user's private runtime folder: the instance socket and lock of one user never meet
    // another user's, even where all users share one temporary folder.
    static QString instanceFolder();
    // Where the running instance listens: the server name in the instance folder, or a short
    // path derived from it when that would be too long for a local socket.
    static QString instanceSocketPath();
    // Where the client's files are read and the user's data is written; decided once at start.
    const AppDataPaths& dataPaths() const { return m_dataPaths; }
    // conf.xml: the user's copy when the user's data is kept apart from the installation.
    QString confPath() const;
    // The files a user's data folder starts with, copied from the installation on first start.
    static QStringList userDataDefaults();

    void setMainWindowFactory(MainWindowFactory factory) {
        m_mainWindowFactory = std::move(factory);
    }
    // Makes the dialog an update check offers its update in; without one nothing is shown.
    using UpdatePresenterFactory = std::function<std::unique_ptr<UpdatePresenter>()>;
    void setUpdatePresenterFactory(UpdatePresenterFactory factory) {
        m_presenterFactory = std::move(factory);
    }

    // Start-up wiring: directories, style sheet, then the instance check, which decides later
    // whether this process becomes the running instance or hands over to it.
    void initInstance();
    // Deletes the main window and what else the application owns; the destructor does it too.
    void releaseOwnedObjects();

    QString clientValue(const QString& key) const { return m_clientValues.value(key); }
    QMap<QString, QString> clientValues() const override { return m_clientValues; }
    // Replaces the value of an existing key; never adds a key.
    bool setClientValue(const QString& key, const QString& value) override;
    QString confText() const override { return m_confText; }
    void setConfText(const QString& text) override { m_confText = text; }
    // Writes confText to conf.xml atomically; false (and a log record) when it cannot.
    bool saveConfText() override;

    QMap<QString, DeviceSnapshotEntry> deviceSnapshot() const { return m_deviceSnapshot; }
    // Rebuilds the snapshot from a fresh enumeration of the devices.
    void refreshDevices(const DeviceList& devices);

    MainWindowHost* mainWindow() const { return m_mainWindow.get(); }
    bool startHidden() const { return m_startHidden; }
    void requestUpdateCheck(bool manual) override;

    bool hotKeyRegistered(const QString& key) const override;
    bool setHotKey(const QString& key, const QString& sequence) override;
    bool suspendHotKeys(bool suspended) override;
    void hideWindow() override;
    void closeApplication() override { on_closeApp(); }
    bool restartProcessMonitor() override;
    void goBack() override;
    void goForward() override;
    void loadPage(const QString& path) override;
    std::optional<QString> chooseFile(FileChoice choice) override;
    void openUrl(const QUrl& url) override;
    QString executablePath() const override;

private slots:
    void socketConnected();
    void socketError(QLocalSocket::LocalSocketError error);
    void socketDisconnected();
    void socketReading();
    void newInstanceConnected();
    void readClients();
    void removeClients();

public slots:
    // Writes the pending profile files, stops answering later starts, then ends the program.
    void on_closeApp();

private:
    struct InstanceClient {
        QLocalSocket* socket;
        QByteArray buffer;
    };

    void seedUserData();
    void loadClientConfiguration();
    void createMainWindow();
    void bringToFrontByPid(quint64 pid);
    void releaseInstanceLock();
    // Takes the instance lock and asks for a running instance; the answer decides the role.
    void connectToRunningInstance();
    // The running instance hung up: after its answer this start is done; before it, that
    // instance was on its way out and this start tries again.
    void instanceConnectionEnded();

    AppDataPaths m_dataPaths;
    QMap<QString, DeviceSnapshotEntry> m_deviceSnapshot;
    QMap<QString, QString> m_clientValues;
    QString m_confText;
    std::unique_ptr<MainWindowHost> m_mainWindow;
    QLocalSocket m_instanceSocket;
    QString m_replyBuffer;
    QLocalServer m_instanceServer;
    QList<InstanceClient> m_clients;
    bool m_connectedToRunning = false;
    bool m_answeredByRunning = false;
    int m_instanceAttempts = 0;
    bool m_startHidden = false;
    // Held from the connection attempt until this process knows its role, so two simultaneous
    // starts cannot both become the running instance.
    std::unique_ptr<QLockFile> m_instanceLock;
    MainWindowFactory m_mainWindowFactory;
    UpdatePresenterFactory m_presenterFactory;
    QPointer<UpdateCheck> m_updateCheck;
};
