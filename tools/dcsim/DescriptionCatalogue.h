#pragma once

#include "DeviceDescription.h"

#include <QString>
#include <map>

// The device descriptions of a folder: index.js names the file for each DeviceID. Loaded once;
// load again to take up edits. A description that cannot be used is kept as the reason.
class DescriptionCatalogue {
public:
    DescriptionCatalogue() = default;
    explicit DescriptionCatalogue(const QString& folder);

    QString folder() const { return m_folder; }
    // Why the index could not be read; empty when it was (or the folder has none).
    QString indexError() const { return m_indexError; }
    // The file the index lists for the device; empty when none.
    QString fileFor(const QString& deviceId) const;
    // The description of the device, or null (then *error says why, or is empty when the index
    // does not list the device).
    const DeviceDescription* find(const QString& deviceId, QString* error) const;

private:
    struct Entry {
        QString file;
        std::optional<DeviceDescription> description;
        QString error;
    };

    QString m_folder;
    QString m_indexError;
    std::map<QString, Entry> m_entries;
};
