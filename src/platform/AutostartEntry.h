#pragma once

#include <QString>
#include <memory>

// Whether the desktop starts the program when the user logs in.
class AutostartEntry {
public:
    virtual ~AutostartEntry() = default;

    static std::unique_ptr<AutostartEntry> create();

    // Enabled: the desktop starts executablePath (absolute) with the argument "-autostart" at
    // log-in. Disabled: it does not; having no entry to remove is fine. Returns false, with the
    // reason in *error when error is not null, when the entry could not be written or removed.
    virtual bool setEnabled(bool enabled, const QString& executablePath, QString* error) = 0;
    virtual bool isEnabled() const = 0;
    // Where the entry lives, for messages.
    virtual QString entryPath() const = 0;
};
