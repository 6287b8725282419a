#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// The files the page may ask the user to choose.
enum class FileChoice {
    SaveExchangeFile,  // a profile exchange file to write
    OpenExchangeFile,  // a profile exchange file to read
    OpenProgram,       // a program to bind to a mode
};

// What the settings commands need of the program: the client settings of conf.xml, the global
// hot keys, the main window and the desktop.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    virtual QMap<QString, QString> clientValues() const = 0;
    // Replaces the value of a known setting; false for a key that is no setting.
    virtual bool setClientValue(const QString& key, const QString& value) = 0;
    virtual QString confText() const = 0;
    virtual void setConfText(const QString& text) = 0;
    // Writes conf.xml from the text; false (and a log record) when it cannot.
    virtual bool saveConfText() = 0;

    // Whether the hot key of this setting ("showConf", "testTool") is registered.
    virtual bool hotKeyRegistered(const QString& key) const = 0;
    // Binds the setting's hot key to the sequence (Qt's native text format); whether it is now
    // registered.
    virtual bool setHotKey(const QString& key, const QString& sequence) = 0;
    // Lets both hot keys go while suspended, so they reach the page like other keys; false
    // when there is no window that holds them.
    virtual bool suspendHotKeys(bool suspended) = 0;

    // Hides the window and writes the pending profiles; the program goes on in the tray.
    virtual void hideWindow() = 0;
    // Writes the pending profiles and ends the program.
    virtual void closeApplication() = 0;
    // Writes the pending profiles and starts the process monitor afresh; false when there is no
    // process monitor.
    virtual bool restartProcessMonitor() = 0;
    virtual void requestUpdateCheck(bool manual) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Loads a page below the application directory ("/view/..."); a path that leads anywhere
    // else is not loaded.
    virtual void loadPage(const QString& path) = 0;
    // The file the user chose; nothing when the dialog was cancelled.
    virtual std::optional<QString> chooseFile(FileChoice choice) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // The executable started at log-in.
    virtual QString executablePath() const = 0;
};
