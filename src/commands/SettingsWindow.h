#pragma once

#include <QString>
#include <optional>

// The files the page may ask the user to choose.
enum class FileChoice {
    SaveExchangeFile,  // a profile exchange file to write
    OpenExchangeFile,  // a profile exchange file to read
    OpenProgram,       // a program to bind to a mode
};

// What the settings commands need of the main window: its global hot keys, its page, its file
// dialogs and the process monitor it runs.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;

    // Whether the hot key of this setting ("showConf", "testTool") is registered.
    virtual bool hotKeyRegistered(const QString& key) const = 0;
    // Binds the setting's hot key to the sequence (Qt's native text format), the previous key
    // released first; whether the new one is registered.
    virtual bool setHotKey(const QString& key, const QString& sequence) = 0;
    // Lets both hot keys go until resumed, or until the window loses the keyboard, so they reach
    // the page like other keys.
    virtual void suspendHotKeys(bool suspended) = 0;
    // Hides the window and writes the pending profiles; the program goes on in the tray. Where
    // the desktop shows no tray icons, the window is minimised instead and the answer is false.
    virtual bool hideToTray() = 0;
    // Whether the desktop shows the client's tray icon, so that a hidden window can come back.
    virtual bool showsTrayIcon() const = 0;
    // Writes the pending profiles and starts the process monitor afresh.
    virtual void restartProcessMonitor() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Loads a page of the application directory ("/view/...") into the main view; a path that
    // leads anywhere else is not loaded.
    virtual void loadPage(const QString& path) = 0;
    // The file the user chose; nothing when the dialog was cancelled.
    virtual std::optional<QString> chooseFile(FileChoice choice) = 0;
};
