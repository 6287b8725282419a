#pragma once

#include "platform/AutostartEntry.h"

// A desktop entry in the XDG autostart folder ($XDG_CONFIG_HOME/autostart, by default
// ~/.config/autostart), which desktops following the XDG autostart rules start at log-in.
class XdgAutostartEntry final : public AutostartEntry {
public:
    bool setEnabled(bool enabled, const QString& executablePath, QString* error) override;
    bool isEnabled() const override;
    QString entryPath() const override;

    // The entry's text for a program at executablePath.
    static QString entryText(const QString& executablePath);
};
