#pragma once

#include "commands/SettingsHost.h"

#include <QString>
#include <optional>

class QWidget;

// The title of the client's main window.
inline const QString kMainWindowTitle = QStringLiteral("Korvanite Gaming Keyboard 1.0");

// What the application object needs of the main window it creates and owns.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    virtual QWidget* widget() = 0;
    // Creates the tray icon and shows it.
    virtual void setUpTray() = 0;
    // Writes the profile texts the page changed but that were not written yet.
    virtual void flushProfiles() = 0;
    // Clears the minimised state, activates the window and shows it.
    virtual void bringToFront() = 0;
    // Hides the window and writes the pending profiles; the program goes on.
    virtual void hideToTray() = 0;
    // Whether the global hot key of this setting ("showConf", "testTool") is registered.
    virtual bool hotKeyRegistered(const QString& key) const = 0;
    // Binds the setting's hot key to a sequence in Qt's native text format, the previous key
    // released first; whether the new one is registered.
    virtual bool setHotKey(const QString& key, const QString& sequence) = 0;
    // Lets both hot keys go until resumed, or until the window loses the keyboard.
    virtual void suspendHotKeys(bool suspended) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Loads a page of the application directory into the main view; any other place is refused.
    virtual void loadPage(const QString& path) = 0;
    // Writes the pending profiles and starts the process monitor afresh.
    virtual void restartProcessMonitor() = 0;
    // Asks the user for a file; nothing when the dialog was cancelled.
    virtual std::optional<QString> chooseFile(FileChoice choice) = 0;
};
