#pragma once

#include "base/AppDataPaths.h"
#include "profiles/ClientSettingsStore.h"
#include "shell/InstanceGuard.h"
#include "shell/MainWindowHost.h"

#include <QApplication>
#include <functional>
#include <memory>

// The client's application object: decides where the user's data lives, holds the client
// settings of conf.xml, keeps one instance running and owns the main window.
class cefApplication : public QApplication {
    Q_OBJECT
public:
    using MainWindowFactory = std::function<MainWindowHost*()>;

    cefApplication(int& argc, char** argv);
    ~cefApplication() override;

    // Where the client's files are read and the user's data is written; decided once at start.
    const AppDataPaths& dataPaths() const { return m_dataPaths; }
    // conf.xml: the user's copy when the user's data is kept apart from the installation.
    QString confPath() const;
    // The files a user's data folder starts with, copied from the installation on first start.
    static QStringList userDataDefaults();

    ClientSettingsStore& settings() { return m_settings; }
    QString clientValue(const QString& key) const { return m_settings.value(key); }

    void setMainWindowFactory(MainWindowFactory factory) {
        m_mainWindowFactory = std::move(factory);
    }

    // Start-up wiring: the style sheet, then the instance check, which decides later whether
    // this process becomes the running instance or hands over to it.
    void initInstance();
    // Deletes the main window and lets the instance channel go; the destructor does it too.
    void releaseOwnedObjects();

    MainWindowHost* mainWindow() const { return m_mainWindow.get(); }
    bool startHidden() const { return m_startHidden; }

signals:
    // The main window exists and is shown unless the start was a hidden one.
    void mainWindowCreated();

public slots:
    // Writes the pending profile files, stops answering later starts, then ends the program.
    void on_closeApp();

private:
    void seedUserData();
    void createMainWindow();
    // A command-line action (InstanceProtocol) done by the main window.
    void performAction(const QString& action);

    AppDataPaths m_dataPaths;
    ClientSettingsStore m_settings;
    InstanceGuard m_instance;
    std::unique_ptr<MainWindowHost> m_mainWindow;
    bool m_startHidden = false;
    // This start's own command-line action, done once its main window exists.
    QString m_startAction;
    MainWindowFactory m_mainWindowFactory;
};
