/*
 * Holds the last enumeration's devices keyed by id, rebuilt whole on every refresh.
 */
#include "device/DeviceSnapshot.h"

void DeviceSnapshot::refresh(const DeviceList& devices) {
    m_entries.clear();
    const QVector<DeviceSnapshotEntry> entries = decodeDeviceList(devices);
    for (const DeviceSnapshotEntry& entry : entries) {
        // A repeated device id keeps the later entry.
        m_entries.insert(entry.deviceId, entry);
    }
}

std::optional<DeviceSnapshotEntry> DeviceSnapshot::first() const {
    if (m_entries.isEmpty()) {
        return std::nullopt;
    }
    return m_entries.first();
}
