/*
 * Carries out the simulator's device calls against a SimWorld: listing, existence checks, callback
 * registration, memory and property transfer, and a firmware update sequence. Calls that take an
 * id, an empty pointer and a magic number resolve their device through target(), which checks the
 * arguments, looks the device up and enforces normal or boot-loader mode. Most of them then run
 * their work through onDevice, so the lookup and the work share one hold of the world's lock. An
 * update runs reset into the boot loader, eraseRom, bornRom blocks, checkRom, then
 * finishUpdateRom.
 */
#include "DeviceCalls.h"

#include "SimResult.h"
#include "device/DeviceList.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace DeviceCalls {

namespace {

// Longer texts are not hardware ids; the limit keeps a missing terminator from running far.
constexpr std::size_t kMaxIdUnits = 1024;

// Which device state a call accepts: Normal refuses a device in its boot-loader, BootLoader
// refuses one that is not, Any takes either.
enum class Mode { Any, Normal, BootLoader };

// Counts UTF-16 units up to the terminator; a null pointer or 1024 units with no terminator gives
// nullopt, so the longest accepted id is 1023 units.
std::optional<QString> wideText(const char16_t* text) {
    if (!text) {
        return std::nullopt;
    }
    std::size_t length = 0;
    while (length < kMaxIdUnits && text[length] != 0) {
        ++length;
    }
    if (length == kMaxIdUnits) {
        return std::nullopt;
    }
    return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

// The device a per-device call addresses, or null with *result saying why.
SimDevice* target(SimWorld& world, const char16_t* id, const char16_t* empty, int magic, Mode mode,
                  int* result) {
    // Checks run in a fixed order, so a call that is both malformed and names an unknown device
    // reports kSimBadArgument, not kSimNoDevice.
    const std::optional<QString> hardwareId = wideText(id);
    // The empty text is only required to be non-null; its contents are not read.
    if (magic != kDeviceCallMagic || !hardwareId || !empty) {
        *result = kSimBadArgument;
        return nullptr;
    }
    SimDevice* device = world.listedDevice(*hardwareId);
    if (!device) {
        *result = kSimNoDevice;
        return nullptr;
    }
    // A device found but in the other mode gives kSimWrongMode, kept apart from kSimNoDevice.
    if ((mode == Mode::Normal && device->bootLoader) ||
        (mode == Mode::BootLoader && !device->bootLoader)) {
        *result = kSimWrongMode;
        return nullptr;
    }
    *result = kSimOk;
    return device;
}

// A null buffer, a negative size or one above kDeviceBufferSize is refused; zero is allowed.
bool transferSizeValid(const void* buffer, int size) {
    return buffer && size >= 0 && size <= kDeviceBufferSize;
}

// Copies at most size bytes of UTF-8 with no terminator of its own; a shorter text ends in zeros
// only because devices() clears the list first.
void putText(unsigned char* record, std::size_t offset, std::size_t size, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::memcpy(record + offset, bytes.constData(),
                std::min(size, static_cast<std::size_t>(bytes.size())));
}

// Writes each UTF-16 unit low byte first while both bytes fit; with size 5 only units 0 and 1 are
// written (bytes 0..3), so an odd last byte stays as it was.
void putWideText(unsigned char* record, std::size_t offset, std::size_t size, const QString& text) {
    for (qsizetype i = 0; i < text.size() && static_cast<std::size_t>(2 * i + 1) < size; ++i) {
        const char16_t unit = text[i].unicode();
        record[offset + 2 * i] = static_cast<unsigned char>(unit & 0xFF);
        record[offset + 2 * i + 1] = static_cast<unsigned char>(unit >> 8);
    }
}

// Fills one record at the fixed offsets of DeviceRecord: the narrow fields as UTF-8, the path and
// hardware id as little-endian UTF-16.
void putRecord(unsigned char* record, const SimDevice& device) {
    putText(record, DeviceRecord::kDeviceIdOffset, DeviceRecord::kDeviceIdSize, device.deviceId);
    putText(record, DeviceRecord::kVersionOffset, DeviceRecord::kVersionSize, device.version);
    putText(record, DeviceRecord::kSnOffset, DeviceRecord::kSnSize, device.sn);
    putText(record, DeviceRecord::kMaskOffset, DeviceRecord::kMaskSize, device.mask);
    putWideText(record, DeviceRecord::kDevicePathOffset, DeviceRecord::kDevicePathSize,
                device.devicePath);
    putWideText(record, DeviceRecord::kHardwareIdOffset, DeviceRecord::kHardwareIdSize,
                device.listedHardwareId());
}

// Runs work on the device a call names, under the world's lock; the refusal when the call names
// no device in the right mode.
template <typename Work>
int onDevice(SimWorld& world, const char16_t* id, const char16_t* empty, int magic, Mode mode,
             Work work) {
    // The lock is held across the lookup and the work, so the device pointer is used only while
    // the world is locked.
    auto guard = world.lock();
    int result = kSimOk;
    SimDevice* device = target(world, id, empty, magic, mode, &result);
    return device ? work(device) : result;
}

}  // namespace

// The id is converted before locking; only the listed-device lookup runs under the lock.
int deviceExist(SimWorld& world, const char16_t* hardwareId) {
    const std::optional<QString> id = wideText(hardwareId);
    if (!id) {
        return kSimBadArgument;
    }
    auto guard = world.lock();
    return world.listedDevice(*id) ? kSimOk : kSimNoDevice;
}

int devices(SimWorld& world, const DeviceFilter& filter, unsigned char* list, int size) {
    // The buffer must hold a whole list, and the filter must carry exactly these two words, or
    // nothing is written.
    if (!list || size < static_cast<int>(DeviceList::kSize) || filter.words[0] != 0xFFA00001u ||
        filter.words[1] != 0xFFAA0001u) {
        return kSimBadArgument;
    }
    auto guard = world.lock();
    // Clearing the whole list first gives unused records and short text fields zero bytes.
    std::memset(list, 0, DeviceList::kSize);
    int count = 0;
    for (const SimDevice& device : world.devices()) {
        // Absent devices are skipped, and once kMaxRecords records are written further devices are
        // left out rather than overflowing the list.
        if (!device.present || count == DeviceList::kMaxRecords) {
            continue;
        }
        // Records follow a 2-byte count: record n starts at 2 + n * kSize.
        putRecord(list + 2 + DeviceRecord::kSize * static_cast<std::size_t>(count), device);
        ++count;
    }
    // The count is stored little-endian; 3 devices give list[0] = 3 and list[1] = 0.
    list[0] = static_cast<unsigned char>(count & 0xFF);
    list[1] = static_cast<unsigned char>(count >> 8);
    return kSimOk;
}

int onDeviceEvent(SimWorld& world, DeviceEventCallback* cell) {
    if (!cell) {
        return kSimBadArgument;
    }
    // The callback is read out of the caller's cell before the lock is taken; only storing it is
    // done under the lock.
    const DeviceEventCallback callback = *cell;
    auto guard = world.lock();
    world.setEventCallback(callback);
    return kSimOk;
}

int onDeviceData(SimWorld& world, const char16_t* hardwareId, const char16_t* devicePath, int magic,
                 DeviceDataCallback* cell) {
    const std::optional<QString> id = wideText(hardwareId);
    const std::optional<QString> path = wideText(devicePath);
    if (magic != kDeviceCallMagic || !id || !path || !cell) {
        return kSimBadArgument;
    }
    // A single registration is stored, holding the callback with the id and path it was given for;
    // the path itself is not checked against the device.
    const DeviceDataCallback callback = *cell;
    auto guard = world.lock();
    if (!world.listedDevice(*id)) {
        return kSimNoDevice;
    }
    world.setDataRegistration({callback, *id, *path});
    return kSimOk;
}

// Only resolves the device, with no mode requirement, and returns what target() decided: kSimOk
// when the device is listed and the arguments are well formed.
int ask(SimWorld& world, const char16_t* id, const char16_t* empty, int magic) {
    auto guard = world.lock();
    int result = kSimOk;
    target(world, id, empty, magic, Mode::Any, &result);
    return result;
}

int notify(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
           std::uint32_t bytes, unsigned char* cell, int zero) {
    if (!cell) {
        return kSimBadArgument;
    }
    return onDevice(world, id, empty, magic, Mode::Normal, [&](SimDevice* device) {
        // The low byte and the next byte of bytes become the two notification fields; 0x1234 gives
        // 0x34 and 0x12. Higher bits are dropped.
        device->lastNotification = SimDevice::Notification{static_cast<int>(bytes & 0xFF),
                                                           static_cast<int>((bytes >> 8) & 0xFF)};
        world.markChanged();
        return kSimOk;
    });
}

int reset(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
          std::uint32_t bytes, unsigned char* cell, int zero) {
    if (!cell) {
        return kSimBadArgument;
    }
    return onDevice(world, id, empty, magic, Mode::Normal, [&](SimDevice* device) {
        // Only a low 16-bit value of 1 asks for the boot-loader: 0x00020001 does, 0x0002 does not
        // and returns kSimOk with nothing changed.
        const bool toBootLoader = (bytes & 0xFFFFu) == 0x0001u;
        if (!toBootLoader) {
            return kSimOk;
        }
        // Two devices under the one boot-loader id could not be told apart.
        for (const SimDevice& other : world.devices()) {
            // Any device already in its boot-loader blocks the switch; the addressed device is not
            // one of them, since Mode::Normal refused that case.
            if (other.bootLoader) {
                return kSimRefused;
            }
        }
        // Entering the boot-loader starts with a fresh ProgramMemory, so a later update begins
        // from an empty image, and the device restarts after the configured boot-loader delay.
        device->bootLoader = true;
        device->image = ProgramMemory();
        world.restartDevice(*device, world.settings().bootLoaderDelayMs);
        return kSimOk;
    });
}

namespace {

enum class Transfer { Read, Write };

int transferMemory(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
                   unsigned char* buffer, int size, int address, Transfer direction) {
    if (!transferSizeValid(buffer, size) || address < 0) {
        return kSimBadArgument;
    }
    return onDevice(world, id, empty, magic, Mode::Normal, [&](SimDevice* device) {
        // Summed in 64 bits so address + size cannot overflow int; with 4096 bytes of memory,
        // address 4090 and size 8 give 4098 and are refused.
        if (static_cast<qint64>(address) + size > device->memory.size()) {
            return kSimOutOfRange;
        }
        if (direction == Transfer::Read) {
            std::memcpy(buffer, device->memory.constData() + address,
                        static_cast<std::size_t>(size));
        } else {
            // Only writes mark the world changed; reads leave it untouched.
            std::memcpy(device->memory.data() + address, buffer, static_cast<std::size_t>(size));
            world.markChanged();
        }
        return kSimOk;
    });
}

}  // namespace

int read(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
         unsigned char* buffer, int size, int address) {
    return transferMemory(world, id, empty, magic, buffer, size, address, Transfer::Read);
}

int write(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
          unsigned char* buffer, int size, int address) {
    return transferMemory(world, id, empty, magic, buffer, size, address, Transfer::Write);
}

int readProperty(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
                 unsigned char* buffer, int size, int property) {
    if (!transferSizeValid(buffer, size) || property < 0) {
        return kSimBadArgument;
    }
    return onDevice(world, id, empty, magic, Mode::Normal, [&](SimDevice* device) {
        const auto found = device->properties.find(property);
        if (found == device->properties.end()) {
            return kSimOutOfRange;
        }
        const QByteArray& value = found->second;
        // Copies up to size bytes and zero-fills the rest: a 3-byte value read into 8 bytes gives
        // the value then 5 zeros. A longer value is cut to size.
        const std::size_t copied =
            std::min(static_cast<std::size_t>(size), static_cast<std::size_t>(value.size()));
        std::memcpy(buffer, value.constData(), copied);
        std::memset(buffer + copied, 0, static_cast<std::size_t>(size) - copied);
        return kSimOk;
    });
}

int writeProperty(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
                  unsigned char* buffer, int size, int property) {
    if (!transferSizeValid(buffer, size) || property < 0) {
        return kSimBadArgument;
    }
    return onDevice(world, id, empty, magic, Mode::Normal, [&](SimDevice* device) {
        // Replaces the whole value with exactly size bytes, so a size of 0 stores an empty value
        // rather than removing the property.
        device->properties[property] = QByteArray(reinterpret_cast<const char*>(buffer), size);
        world.markChanged();
        return kSimOk;
    });
}

// Needs no particular mode and changes nothing; it gives the same answer ask() would.
int rebootRom(SimWorld& world, const char16_t* id, const char16_t* empty, int magic) {
    return ask(world, id, empty, magic);
}

int eraseRom(SimWorld& world, const char16_t* id, const char16_t* empty, int magic) {
    return onDevice(world, id, empty, magic, Mode::BootLoader, [&](SimDevice* device) {
        device->image.erase();
        world.markChanged();
        return kSimOk;
    });
}

int bornRom(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
            const unsigned char* block, int length, int offset) {
    // Each block is limited to kFirmwareBlockSize bytes.
    if (!block || length < 0 || length > kFirmwareBlockSize || offset < 0) {
        return kSimBadArgument;
    }
    return onDevice(world, id, empty, magic, Mode::BootLoader, [&](SimDevice* device) {
        // Written as capacity minus length so the bound check itself cannot overflow.
        if (offset > ProgramMemory::kCapacity - length) {
            return kSimOutOfRange;
        }
        if (!device->image.writeBlock(block, length, offset)) {
            return kSimRefused;  // not erased yet
        }
        world.markChanged();
        return kSimOk;
    });
}

int checkRom(SimWorld& world, const char16_t* id, const char16_t* empty, int magic,
             std::uint32_t size, std::uint32_t checkValue) {
    return onDevice(world, id, empty, magic, Mode::BootLoader, [&](SimDevice* device) {
        // Marks the world changed whether or not the check passes.
        const bool valid = device->image.check(size, checkValue);
        world.markChanged();
        return valid ? kSimOk : kSimCheckFailed;
    });
}

int finishUpdateRom(SimWorld& world, const char16_t* id, const char16_t* empty, int magic) {
    return onDevice(world, id, empty, magic, Mode::BootLoader, [&](SimDevice* device) {
        // An erased program that was not verified cannot start: the device stays in its
        // boot-loader. Without an erase the old program is intact and starts again.
        if (device->image.erased() && !device->image.verified()) {
            return kSimRefused;
        }
        // Only a verified image takes the device to its updated version; otherwise the version
        // stays as it was.
        if (device->image.verified()) {
            device->version = device->updatedVersion();
        }
        device->bootLoader = false;
        // Leaving the boot-loader discards the image state, so the next update has to erase and
        // write again.
        device->image = ProgramMemory();
        world.restartDevice(*device, world.settings().restartDelayMs);
        return kSimOk;
    });
}

}  // namespace DeviceCalls
