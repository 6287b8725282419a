#pragma once

#include <QString>
#include <QUrl>

// What the settings commands need of the program and the desktop around it.
class SettingsDesktop {
public:
    virtual ~SettingsDesktop() = default;

    // Writes the pending profiles and ends the program.
    virtual void closeApplication() = 0;
    virtual void requestUpdateCheck(bool manual) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // The executable started at log-in.
    virtual QString executablePath() const = 0;
};
