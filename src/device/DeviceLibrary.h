#pragma once

#include "device/DeviceLibraryApi.h"
#include "device/DeviceList.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The buffer of one transfer: the library always gets all of it, whatever the size of the call.
using DeviceBuffer = std::array<unsigned char, kDeviceBufferSize>;
// The bytes of one data report the library hands to its data callback.
using DeviceReport = std::array<unsigned char, 8>;

// The device library's eighteen entry points, in the library's order.
enum class DeviceEntryPoint {
    dcDeviceExist,
    dcDevices,
    dcOnDeviceEvent,
    dconDeviceData,
    dcAsk,
    dcReset,
    dcNotify,
    dcRead,
    dcWrite,
    dcReadProp,
    dcWriteProp,
    dcScriptOut,
    dcIDWrite,
    dcRebootRom,
    dcFinishUpdateRom,
    dcCheckRom,
    dcBornRom,
    dcEraseRom,
};
constexpr int kDeviceEntryPointCount = 18;
static_assert(static_cast<int>(DeviceEntryPoint::dcEraseRom) + 1 == kDeviceEntryPointCount);
// The exported name of each entry point, indexed by DeviceEntryPoint.
inline constexpr std::array<const char*, kDeviceEntryPointCount> kDeviceEntryPointNames = {
    "dcDeviceExist", "dcDevices",   "dcOnDeviceEvent", "dconDeviceData", "dcAsk",
    "dcReset",       "dcNotify",    "dcRead",          "dcWrite",        "dcReadProp",
    "dcWriteProp",   "dcScriptOut", "dcIDWrite",       "dcRebootRom",    "dcFinishUpdateRom",
    "dcCheckRom",    "dcBornRom",   "dcEraseRom"};

// What a transfer answers, without calling the library, when its size does not fit the buffer.
constexpr int kRefusedTransfer = -1;

// The device library as the program uses it. Every entry point answers the library's own result
// (0 is success), or nothing when there is no library or it lacks that entry point; an absent
// entry point is never called. Per-device calls take the device's hardware id; what else the
// library's binary interface wants (the empty string, the fixed number) is the binding's affair.
// A transfer (dcRead, dcWrite, dcReadProp, dcWriteProp, dcBornRom) of a size below 0 or above
// the buffer answers kRefusedTransfer.
class DeviceLibrary {
public:
    using Result = std::optional<int>;
    // Both callbacks arrive on a thread of the library's choosing, possibly after the call that
    // replaced them has returned: a callable must keep alive whatever it reaches.
    using DeviceEventHandler = std::function<void(std::uint32_t code)>;
    using DeviceDataHandler = std::function<void(const DeviceReport& report)>;

    DeviceLibrary() = default;
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;
    virtual ~DeviceLibrary() = default;

    virtual bool isLoaded() const = 0;
    // Whether the entry point can be called, without calling it.
    virtual bool hasEntryPoint(DeviceEntryPoint entryPoint) const = 0;

    // 0 when a device is listed under the id.
    virtual Result dcDeviceExist(const QString& hardwareId) = 0;
    // Fills list with the attached devices that pass the filter.
    virtual Result dcDevices(const DeviceFilter& filter, DeviceList& list) = 0;
    // Replaces the device-change callback; the code's low 16 bits are the event code.
    virtual Result dcOnDeviceEvent(DeviceEventHandler handler) = 0;
    // Replaces the data callback and points it at one device.
    virtual Result dconDeviceData(const QString& hardwareId, const QString& devicePath,
                                  DeviceDataHandler handler) = 0;
    virtual Result dcAsk(const QString& hardwareId) = 0;
    virtual Result dcReset(const QString& hardwareId, std::uint8_t type, std::uint8_t data) = 0;
    virtual Result dcNotify(const QString& hardwareId, std::uint8_t type, std::uint8_t data) = 0;
    // size bytes at the address into the start of buffer.
    virtual Result dcRead(const QString& hardwareId, DeviceBuffer& buffer, int size,
                          int address) = 0;
    // The first size bytes of buffer to the address.
    virtual Result dcWrite(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                           int address) = 0;
    virtual Result dcReadProp(const QString& hardwareId, DeviceBuffer& buffer, int size,
                              int property) = 0;
    virtual Result dcWriteProp(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                               int property) = 0;
    virtual Result dcScriptOut(const QString& hardwareId) = 0;
    virtual Result dcIDWrite(const QString& hardwareId) = 0;
    virtual Result dcRebootRom(const QString& hardwareId) = 0;
    virtual Result dcFinishUpdateRom(const QString& hardwareId) = 0;
    // 0 when the written image has the size and check value of the firmware file.
    virtual Result dcCheckRom(const QString& hardwareId, std::uint32_t size,
                              std::uint32_t checkValue) = 0;
    // The first length bytes of block (at most kFirmwareBlockSize) at offset of the image.
    virtual Result dcBornRom(const QString& hardwareId, const DeviceBuffer& block, int length,
                             int offset) = 0;
    virtual Result dcEraseRom(const QString& hardwareId) = 0;
};
