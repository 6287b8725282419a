/*
 * Converts a simulated device to and from JSON. fromJson first checks every top-level key against
 * a fixed set, letting keys that start with '_' through. It then runs the readers in order and
 * stops at the first fault, leaving that fault's message alone in *error. toStateJson writes what
 * fromJson needs to rebuild the device: memory as runs of non-zero bytes, and the firmware bytes
 * written so far. toReportJson writes derived facts instead: presence, a SHA-256 and non-zero
 * count of memory, and the image's size and CRC-32. Both writers start from recordJson's shared
 * fields.
 */
#include "DeviceJson.h"

#include "JsonNumbers.h"
#include "base/HexBytes.h"
#include "device/DeviceList.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>
#include <cstring>

namespace DeviceJson {

namespace {

// Zero bytes shorter than this do not split a run of memory in the state file.
constexpr int kRunGap = 16;

// The top-level keys fromJson accepts, built once on first use. The report-only keys written by
// toReportJson (listedHardwareId, present, memorySha256, memoryNonZeroBytes) are not among them,
// so a report cannot be read back as a state.
const QSet<QString>& knownKeys() {
    static const QSet<QString> keys = {
        QStringLiteral("DeviceID"),
        QStringLiteral("Version"),
        QStringLiteral("SN"),
        QStringLiteral("MASK"),
        QStringLiteral("DevicePath"),
        QStringLiteral("HardwareID"),
        QStringLiteral("memorySize"),
        QStringLiteral("memory"),
        QStringLiteral("properties"),
        QStringLiteral("firmwareVersionAfterUpdate"),
        QStringLiteral("bootLoader"),
        QStringLiteral("firmwareImage"),
        QStringLiteral("lastNotification"),
    };
    return keys;
}

// A missing key is an error only when required; otherwise *out keeps its value and the call
// succeeds. The limit is counted in UTF-8 bytes, not characters: with maxUtf8Bytes 2, "éa" is
// rejected because "é" alone takes two bytes. A text of exactly maxUtf8Bytes passes.
bool readText(const QJsonObject& object, const QString& key, int maxUtf8Bytes, bool required,
              QString* out, QString* error) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) {
        if (required) {
            *error = QStringLiteral("%1 is missing").arg(key);
        }
        return !required;
    }
    if (!value.isString()) {
        *error = QStringLiteral("%1 must be a text").arg(key);
        return false;
    }
    const QString text = value.toString();
    if (text.toUtf8().size() > maxUtf8Bytes || text.contains(QChar(0))) {
        *error = QStringLiteral("%1 does not fit its %2-byte field").arg(key).arg(maxUtf8Bytes);
        return false;
    }
    *out = text;
    return true;
}

// The limit is half the hardware-id field size because it counts UTF-16 units of two bytes each;
// DevicePath is held to the same limit. A value that is present must be a non-empty string even
// when the key is optional.
bool readWideText(const QJsonObject& object, const QString& key, bool required, QString* out,
                  QString* error) {
    constexpr int kMaxUnits = static_cast<int>(DeviceRecord::kHardwareIdSize / 2);
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && !required) {
        return true;
    }
    if (!value.isString() || value.toString().isEmpty()) {
        *error = QStringLiteral("%1 must be a non-empty text").arg(key);
        return false;
    }
    const QString text = value.toString();
    if (text.size() > kMaxUnits || text.contains(QChar(0))) {
        *error = QStringLiteral("%1 is longer than %2 UTF-16 units").arg(key).arg(kMaxUnits);
        return false;
    }
    *out = text;
    return true;
}

// kDefaultMemorySize is both the size when memorySize is absent and the smallest size accepted.
// Memory is zero-filled first and the runs are copied over it, so bytes no run covers read zero,
// and a later overlapping run overwrites an earlier one.
bool readMemory(const QJsonObject& object, SimDevice* device, QString* error) {
    const QJsonValue sizeValue = object.value(QStringLiteral("memorySize"));
    qint64 size = SimDevice::kDefaultMemorySize;
    if (!sizeValue.isUndefined()) {
        const std::optional<qint64> parsed =
            integerFromJson(sizeValue, SimDevice::kDefaultMemorySize, SimDevice::kMaxMemorySize);
        if (!parsed) {
            *error = QStringLiteral("memorySize must be an integer from %1 to %2")
                         .arg(SimDevice::kDefaultMemorySize)
                         .arg(SimDevice::kMaxMemorySize);
            return false;
        }
        size = *parsed;
    }
    device->memory = QByteArray(static_cast<int>(size), '\0');

    const QJsonValue runs = object.value(QStringLiteral("memory"));
    if (runs.isUndefined()) {
        return true;
    }
    if (!runs.isArray()) {
        *error = QStringLiteral("memory must be a list of {\"address\", \"data\"} objects");
        return false;
    }
    for (const QJsonValue& run : runs.toArray()) {
        const QJsonObject item = run.toObject();
        // An address may equal the size, but only with empty data. Example with size 4096: 8 bytes
        // at 4090 end at 4098 and are rejected, while 6 bytes end exactly at 4096 and fit.
        const std::optional<qint64> address =
            integerFromJson(item.value(QStringLiteral("address")), 0, size);
        const std::optional<QByteArray> data = HexBytes::parse(item.value(QStringLiteral("data")));
        if (!address || !data) {
            *error = QStringLiteral("memory: each item needs an address and hex data");
            return false;
        }
        if (*address + data->size() > size) {
            *error = QStringLiteral("memory: data at %1 runs past memorySize").arg(*address);
            return false;
        }
        std::memcpy(device->memory.data() + *address, data->constData(),
                    static_cast<std::size_t>(data->size()));
    }
    return true;
}

// Ids are limited to 0..0x7fffffff so the cast to int below cannot overflow. The id is checked
// before the bytes, so a bad id is the fault reported even when its bytes are bad too.
bool readProperties(const QJsonObject& object, SimDevice* device, QString* error) {
    const QJsonValue value = object.value(QStringLiteral("properties"));
    if (value.isUndefined()) {
        return true;
    }
    if (!value.isObject()) {
        *error = QStringLiteral("properties must map ids to hex bytes");
        return false;
    }
    const QJsonObject properties = value.toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const std::optional<qint64> id = integerFromText(it.key(), 0, 0x7fffffff);
        const std::optional<QByteArray> bytes = HexBytes::parse(it.value());
        if (!id) {
            *error = QStringLiteral("property id '%1' is not an integer >= 0").arg(it.key());
            return false;
        }
        if (!bytes) {
            *error = QStringLiteral("property %1 is not a hex byte list").arg(it.key());
            return false;
        }
        device->properties[static_cast<int>(*id)] = *bytes;
    }
    return true;
}

// A bootLoader that is absent or not a boolean reads as false.
bool readUpdateState(const QJsonObject& object, SimDevice* device, QString* error) {
    device->bootLoader = object.value(QStringLiteral("bootLoader")).toBool(false);

    const QJsonValue image = object.value(QStringLiteral("firmwareImage"));
    if (!image.isUndefined()) {
        const QJsonObject item = image.toObject();
        const std::optional<QByteArray> data =
            HexBytes::parse(item.value(QStringLiteral("data")).toString());
        // restore rejects bytes larger than the image capacity, and any bytes when erased is
        // false.
        if (!data ||
            !device->image.restore(item.value(QStringLiteral("erased")).toBool(),
                                   item.value(QStringLiteral("verified")).toBool(), *data)) {
            *error = QStringLiteral("firmwareImage is not a valid image");
            return false;
        }
    }

    const QJsonValue notification = object.value(QStringLiteral("lastNotification"));
    // Anything but an object, including the null that notificationJson writes, leaves the device
    // without a notification. This lets a saved state read back.
    if (notification.isObject()) {
        const QJsonObject item = notification.toObject();
        const std::optional<qint64> type =
            integerFromJson(item.value(QStringLiteral("type")), 0, 255);
        const std::optional<qint64> data =
            integerFromJson(item.value(QStringLiteral("data")), 0, 255);
        if (!type || !data) {
            *error = QStringLiteral("lastNotification needs a type and data of 0..255");
            return false;
        }
        device->lastNotification =
            SimDevice::Notification{static_cast<int>(*type), static_cast<int>(*data)};
    }
    return true;
}

// Each run starts and ends on a non-zero byte. The inner loop stops once kRunGap bytes have passed
// since the last non-zero byte, and scanning resumes at that byte's end. Example: with non-zero
// bytes at 0 and 16, the 15 zeros between them stay inside one run of 17 bytes. With non-zero
// bytes at 0 and 17, the 16 zeros between them split the memory into two runs of one byte each.
// readMemory's zero fill restores the gaps.
QJsonArray memoryRuns(const QByteArray& memory) {
    QJsonArray runs;
    const int size = static_cast<int>(memory.size());
    int i = 0;
    while (i < size) {
        if (memory[i] == '\0') {
            ++i;
            continue;
        }
        const int start = i;
        int end = i;  // one past the last non-zero byte of the run
        while (i < size && i - end < kRunGap) {
            if (memory[i] != '\0') {
                end = i + 1;
            }
            ++i;
        }
        runs.append(QJsonObject{
            {QStringLiteral("address"), start},
            {QStringLiteral("data"), HexBytes::format(memory.mid(start, end - start))},
        });
        i = end;
    }
    return runs;
}

// Ids become decimal text keys, which readProperties turns back into integers.
QJsonObject propertiesJson(const SimDevice& device) {
    QJsonObject properties;
    for (const auto& [id, bytes] : device.properties) {
        properties.insert(QString::number(id), HexBytes::format(bytes));
    }
    return properties;
}

QJsonValue notificationJson(const SimDevice& device) {
    if (!device.lastNotification) {
        return QJsonValue::Null;
    }
    return QJsonObject{
        {QStringLiteral("type"), device.lastNotification->type},
        {QStringLiteral("data"), device.lastNotification->data},
    };
}

// The fields both writers share. memorySize is the current length of memory, so a restored device
// gets the same size even when its trailing bytes are zero and no run covers them.
QJsonObject recordJson(const SimDevice& device) {
    QJsonObject object{
        {QStringLiteral("DeviceID"), device.deviceId},
        {QStringLiteral("Version"), device.version},
        {QStringLiteral("SN"), device.sn},
        {QStringLiteral("MASK"), device.mask},
        {QStringLiteral("DevicePath"), device.devicePath},
        {QStringLiteral("HardwareID"), device.hardwareId},
        {QStringLiteral("memorySize"), static_cast<int>(device.memory.size())},
        {QStringLiteral("properties"), propertiesJson(device)},
        {QStringLiteral("bootLoader"), device.bootLoader},
        {QStringLiteral("lastNotification"), notificationJson(device)},
    };
    // Left out when empty. A missing key leaves versionAfterUpdate as a fresh device has it.
    if (!device.versionAfterUpdate.isEmpty()) {
        object.insert(QStringLiteral("firmwareVersionAfterUpdate"), device.versionAfterUpdate);
    }
    return object;
}

}  // namespace

std::optional<SimDevice> fromJson(const QJsonObject& object, QString* error) {
    // All keys are checked before any value is read, so an unknown key is reported ahead of a bad
    // value.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!knownKeys().contains(it.key()) && !it.key().startsWith(QLatin1Char('_'))) {
            *error = QStringLiteral("unknown key '%1'").arg(it.key());
            return std::nullopt;
        }
    }
    SimDevice device;
    // The && chain stops at the first reader that fails, so *error names only that fault. DeviceID
    // and HardwareID are the required fields.
    const bool ok =
        readText(object, QStringLiteral("DeviceID"), DeviceRecord::kDeviceIdSize, true,
                 &device.deviceId, error) &&
        readText(object, QStringLiteral("Version"), DeviceRecord::kVersionSize, false,
                 &device.version, error) &&
        readText(object, QStringLiteral("SN"), DeviceRecord::kSnSize, false, &device.sn, error) &&
        readText(object, QStringLiteral("MASK"), DeviceRecord::kMaskSize, false, &device.mask,
                 error) &&
        readText(object, QStringLiteral("firmwareVersionAfterUpdate"), DeviceRecord::kVersionSize,
                 false, &device.versionAfterUpdate, error) &&
        readWideText(object, QStringLiteral("HardwareID"), true, &device.hardwareId, error) &&
        readWideText(object, QStringLiteral("DevicePath"), false, &device.devicePath, error) &&
        readMemory(object, &device, error) && readProperties(object, &device, error) &&
        readUpdateState(object, &device, error);
    if (!ok) {
        return std::nullopt;
    }
    return device;
}

QJsonObject toStateJson(const SimDevice& device) {
    QJsonObject object = recordJson(device);
    object.insert(QStringLiteral("memory"), memoryRuns(device.memory));
    // The written bytes, together with the erased and verified flags, are what
    // ProgramMemory::restore needs.
    object.insert(QStringLiteral("firmwareImage"),
                  QJsonObject{
                      {QStringLiteral("erased"), device.image.erased()},
                      {QStringLiteral("verified"), device.image.verified()},
                      {QStringLiteral("data"), HexBytes::format(device.image.writtenBytes())},
                  });
    return object;
}

QJsonObject toReportJson(const SimDevice& device) {
    QJsonObject object = recordJson(device);
    object.insert(QStringLiteral("listedHardwareId"), device.listedHardwareId());
    object.insert(QStringLiteral("present"), device.present);
    // The hash and the non-zero count summarise memory without listing it.
    object.insert(QStringLiteral("memorySha256"),
                  QString::fromLatin1(
                      QCryptographicHash::hash(device.memory, QCryptographicHash::Sha256).toHex()));
    qint64 nonZero = 0;
    for (char byte : device.memory) {
        nonZero += byte != '\0' ? 1 : 0;
    }
    object.insert(QStringLiteral("memoryNonZeroBytes"), nonZero);
    object.insert(
        QStringLiteral("firmwareImage"),
        QJsonObject{
            {QStringLiteral("erased"), device.image.erased()},
            {QStringLiteral("verified"), device.image.verified()},
            {QStringLiteral("size"), device.image.writtenSize()},
            {QStringLiteral("crc32"),
             QStringLiteral("0x%1").arg(device.image.writtenCrc(), 8, 16, QLatin1Char('0'))},
        });
    return object;
}

}  // namespace DeviceJson
