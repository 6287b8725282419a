// The device library's enumeration buffer decoded into device records: any 42102 bytes (shorter
// inputs are zero-filled).
#include "device/DeviceList.h"
#include "device/DeviceMembers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // On the heap so that a read past the buffer is caught.
    auto* list = new DeviceList();
    std::memcpy(list->bytes, data, std::min(size, DeviceList::kSize));

    const QVector<DeviceSnapshotEntry> entries = decodeDeviceList(*list);
    if (entries.size() != list->usableCount() || entries.size() > DeviceList::kMaxRecords) {
        std::abort();
    }
    for (int i = 0; i < entries.size(); ++i) {
        const DeviceSnapshotEntry& entry = entries[i];
        if (entry.deviceId.size() > int(DeviceRecord::kDeviceIdSize) ||
            entry.hardwareId.size() > int(DeviceRecord::kHardwareIdSize / 2) ||
            entry.devicePath.size() > int(DeviceRecord::kDevicePathSize / 2)) {
            std::abort();
        }
    }
    if (list->usableCount() > 0) {
        DeviceMembers::hexByteList(list->record(0) + DeviceRecord::kMaskOffset,
                                   DeviceRecord::kMaskSize);
    }
    delete list;
    return 0;
}
