#pragma once

#include <QMap>
#include <QString>

// What the settings commands need of the program: the client settings of conf.xml, the state of
// the global hot keys and the ways to close.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    virtual QMap<QString, QString> clientValues() const = 0;
    // Whether the hot key of this setting ("showConf", "testTool") is registered.
    virtual bool hotKeyRegistered(const QString& key) const = 0;
    // Hides the window and writes the pending profiles; the program goes on in the tray.
    virtual void hideWindow() = 0;
    // Writes the pending profiles and ends the program.
    virtual void closeApplication() = 0;
};
