/*
 * Stands in for the device library in tests. Each entry point first asks hasEntryPoint() and
 * answers std::nullopt when that entry point is switched off. Most of them then append the call to
 * calls, and their results come from public fields a test sets beforehand. Reads and writes are
 * served from the memory and property byte arrays, and dcDevices copies out records prepared with
 * record(). The two registered callbacks are kept under m_callbackLock and run only when a test
 * calls fireDeviceEvent() or fireDeviceData().
 */
#include "FakeDeviceLibrary.h"

#include <QMutexLocker>
#include <cstring>

// A range is usable only if size lies in 0..kDeviceBufferSize and address..address+size ends
// inside memory; with 256 bytes of memory, 16 bytes at 240 pass and at 241 fail.
bool FakeDeviceLibrary::inMemory(int size, int address) const {
    return size >= 0 && size <= kDeviceBufferSize && address >= 0 &&
           address + size <= memory.size();
}

// The handler is copied under the lock and called after the lock is released, so a handler that
// registers a new one through dcOnDeviceEvent never locks the non-recursive mutex twice. Returns
// false when nothing is registered, so a test can tell an event was not delivered.
bool FakeDeviceLibrary::fireDeviceEvent(std::uint32_t code) {
    DeviceEventHandler handler;
    {
        QMutexLocker locked(&m_callbackLock);
        handler = m_onEvent;
    }
    if (handler) {
        handler(code);
    }
    return bool(handler);
}

bool FakeDeviceLibrary::fireDeviceData(const DeviceReport& report) {
    DeviceDataHandler handler;
    {
        QMutexLocker locked(&m_callbackLock);
        handler = m_onData;
    }
    if (handler) {
        handler(report);
    }
    return bool(handler);
}

DeviceLibrary::Result FakeDeviceLibrary::dcDeviceExist(const QString& hardwareId) {
    if (!hasEntryPoint(DeviceEntryPoint::dcDeviceExist)) {
        return std::nullopt;
    }
    calls.append({"dcDeviceExist", hardwareId, 0, 0});
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dcDevices(const DeviceFilter& filter, DeviceList& list) {
    if (!hasEntryPoint(DeviceEntryPoint::dcDevices)) {
        return std::nullopt;
    }
    // Logs the list size and the first filter word, then copies at most kMaxRecords prepared
    // records. The count reported back is reportedCount when it is 0 or more, otherwise the number
    // of records, so a test can make the count disagree with the records copied.
    calls.append({"dcDevices", QString(), int(DeviceList::kSize), int(filter.words[0])});
    for (int i = 0; i < records.size() && i < DeviceList::kMaxRecords; ++i) {
        std::memcpy(list.mutableRecord(i), records.at(i).constData(), DeviceRecord::kSize);
    }
    list.setReportedCount(
        static_cast<quint16>(reportedCount >= 0 ? reportedCount : records.size()));
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dcOnDeviceEvent(DeviceEventHandler handler) {
    if (!hasEntryPoint(DeviceEntryPoint::dcOnDeviceEvent)) {
        return std::nullopt;
    }
    QMutexLocker locked(&m_callbackLock);
    m_onEvent = std::move(handler);
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dconDeviceData(const QString& hardwareId,
                                                        const QString& devicePath,
                                                        DeviceDataHandler handler) {
    if (!hasEntryPoint(DeviceEntryPoint::dconDeviceData)) {
        return std::nullopt;
    }
    // Only the hardware id is kept; devicePath is not used.
    dataCallbackFor = hardwareId;
    QMutexLocker locked(&m_callbackLock);
    m_onData = std::move(handler);
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dcNotify(const QString& hardwareId, std::uint8_t type,
                                                  std::uint8_t data) {
    if (!hasEntryPoint(DeviceEntryPoint::dcNotify)) {
        return std::nullopt;
    }
    calls.append({"dcNotify", hardwareId, 0, 0});
    // The type and data are kept for inspection, and the result is whatever notifyResult holds.
    lastNotifyType = type;
    lastNotifyData = data;
    return notifyResult;
}

DeviceLibrary::Result FakeDeviceLibrary::dcRead(const QString& hardwareId, DeviceBuffer& buffer,
                                                int size, int address) {
    if (!hasEntryPoint(DeviceEntryPoint::dcRead)) {
        return std::nullopt;
    }
    calls.append({"dcRead", hardwareId, size, address});
    // A forced readResult is returned after the call is logged and before any bounds check or
    // copy, so the buffer is left as it was.
    if (readResult != 0) {
        return readResult;
    }
    if (!inMemory(size, address)) {
        // An out-of-range request gives code 4 and copies nothing.
        return 4;
    }
    std::memcpy(buffer.data(), memory.constData() + address, static_cast<size_t>(size));
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dcWrite(const QString& hardwareId,
                                                 const DeviceBuffer& buffer, int size,
                                                 int address) {
    if (!hasEntryPoint(DeviceEntryPoint::dcWrite)) {
        return std::nullopt;
    }
    calls.append({"dcWrite", hardwareId, size, address});
    if (writeResult != 0) {
        return writeResult;
    }
    if (!inMemory(size, address)) {
        return 4;
    }
    std::memcpy(memory.data() + address, buffer.data(), static_cast<size_t>(size));
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dcReadProp(const QString& hardwareId, DeviceBuffer& buffer,
                                                    int size, int prop) {
    if (!hasEntryPoint(DeviceEntryPoint::dcReadProp)) {
        return std::nullopt;
    }
    calls.append({"dcReadProp", hardwareId, size, prop});
    if (readResult != 0) {
        return readResult;
    }
    // Copies only as many bytes as the property holds; a shorter property leaves the rest of the
    // buffer untouched and still returns 0.
    std::memcpy(buffer.data(), property.constData(),
                static_cast<size_t>(qMin(size, int(property.size()))));
    return 0;
}

DeviceLibrary::Result FakeDeviceLibrary::dcWriteProp(const QString& hardwareId,
                                                     const DeviceBuffer& buffer, int size,
                                                     int prop) {
    if (!hasEntryPoint(DeviceEntryPoint::dcWriteProp)) {
        return std::nullopt;
    }
    calls.append({"dcWriteProp", hardwareId, size, prop});
    if (writeResult != 0) {
        return writeResult;
    }
    // The stored property is replaced by exactly size bytes of the buffer.
    property = QByteArray(reinterpret_cast<const char*>(buffer.data()), size);
    return 0;
}

QByteArray FakeDeviceLibrary::record(const QByteArray& deviceId, const QString& hardwareId,
                                     const QString& devicePath) {
    // Starts from a zero-filled record with the device id bytes at its start. Each string is then
    // written as little-endian UTF-16: 'A' (0x0041) becomes 0x41, then 0x00. The zero fill ends
    // any string shorter than its field.
    QByteArray bytes(DeviceRecord::kSize, '\0');
    std::memcpy(bytes.data(), deviceId.constData(), static_cast<size_t>(deviceId.size()));
    for (int i = 0; i < hardwareId.size(); ++i) {
        bytes[int(DeviceRecord::kHardwareIdOffset) + 2 * i] =
            char(hardwareId.at(i).unicode() & 0xff);
        bytes[int(DeviceRecord::kHardwareIdOffset) + 2 * i + 1] =
            char(hardwareId.at(i).unicode() >> 8);
    }
    for (int i = 0; i < devicePath.size(); ++i) {
        bytes[int(DeviceRecord::kDevicePathOffset) + 2 * i] =
            char(devicePath.at(i).unicode() & 0xff);
        bytes[int(DeviceRecord::kDevicePathOffset) + 2 * i + 1] =
            char(devicePath.at(i).unicode() >> 8);
    }
    return bytes;
}
