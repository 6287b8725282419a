#pragma once

#include "device/DeviceList.h"

#include <QMap>
#include <optional>

// The connected devices as the last enumeration found them, by device id: what an update check
// and a firmware update are about.
class DeviceSnapshot {
public:
    // Rebuilds the snapshot from a fresh enumeration of the devices.
    void refresh(const DeviceList& devices);

    QMap<QString, DeviceSnapshotEntry> entries() const { return m_entries; }
    // The device of the lowest id; nothing when none is connected.
    std::optional<DeviceSnapshotEntry> first() const;

private:
    QMap<QString, DeviceSnapshotEntry> m_entries;
};
