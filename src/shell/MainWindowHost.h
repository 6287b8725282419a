#pragma once

#include "commands/SettingsWindow.h"

#include <QString>

class QWidget;

// The title of the client's main window.
inline const QString kMainWindowTitle = QStringLiteral("Korvanite Gaming Keyboard 1.0");

// What the application object needs of the main window it creates and owns, besides what the
// settings commands ask of it.
class MainWindowHost : public SettingsWindow {
public:
    virtual QWidget* widget() = 0;
    // Creates the tray icon and shows it.
    virtual void setUpTray() = 0;
    // Writes the profile texts the page changed but that were not written yet.
    virtual void flushProfiles() = 0;
    // Clears the minimised state, activates the window and shows it.
    virtual void bringToFront() = 0;
    // What the show/hide hot key does: opens the popup, or closes it when it is open.
    virtual void togglePopup() = 0;
    // What the test-tool hot key does.
    virtual void openTestTool() = 0;
};
