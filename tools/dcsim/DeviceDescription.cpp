/*
 * Loads and checks a device description from a JavaScript module whose `export default` value is a
 * JSON object, and reads a simulated device's settings through it. fromJson validates in a fixed
 * order (format, deviceId, kind, layout keys, regions, settings, profiles, optional macros), and
 * reports the first fault through a shared Faults collector. Regions are read before settings
 * because each setting is checked against the size of the region it names. At run time
 * settingBytes finds a setting's region, picks the active profile's copy when the region is
 * repeated per profile, and slices out the setting's bytes.
 */
#include "DeviceDescription.h"

#include "JsonNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {

// Bounds a region and a macro slot to 2048 bytes, a description to 16 profiles and a file to 4
// MiB.
constexpr int kMaxRegionSize = 2048;
constexpr int kMaxProfiles = 16;
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// Collects the first fault; later checks after a fault are skipped by the callers.
struct Faults {
    QString first;
    // Always returns false, so callers can write `return faults->fail(...)` and stop at the first
    // fault.
    bool fail(const QString& message) {
        if (first.isEmpty()) {
            first = message;
        }
        return false;
    }
};

// Only a JSON number is accepted; a missing key or a string such as "5" gives nullopt, and
// integerFromJson applies the bounds.
std::optional<qint64> integerAt(const QJsonObject& object, const QString& key, qint64 minimum,
                                qint64 maximum) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return integerFromJson(value, minimum, maximum);
}

bool readKeys(const QJsonObject& layout, bool keyboard, std::vector<DeviceDescription::Key>* keys,
              Faults* faults) {
    // Keys are appended in reading order, so a key's index is its position row by row, which
    // keyColours and keyMap sizes rely on.
    auto readKey = [&](const QJsonValue& value, const QString& where, const QString& labelKey,
                       int maxUsage) {
        const QJsonObject key = value.toObject();
        const QString label = key.value(labelKey).toString();
        const std::optional<qint64> usage = integerAt(key, QStringLiteral("usage"), 1, maxUsage);
        if (label.isEmpty()) {
            return faults->fail(QStringLiteral("%1.%2 is missing").arg(where, labelKey));
        }
        if (!usage) {
            return faults->fail(QStringLiteral("%1.usage is out of range").arg(where));
        }
        keys->push_back(DeviceDescription::Key{label, static_cast<int>(*usage)});
        return true;
    };
    // Keyboards list keys under rows with a "label" and a usage of 1..0xE7; mice list buttons
    // under buttons with a "name" and a usage of 1..5.
    if (keyboard) {
        const QJsonArray rows = layout.value(QStringLiteral("rows")).toArray();
        if (rows.isEmpty()) {
            return faults->fail(QStringLiteral("layout.rows is missing"));
        }
        // Only an empty rows array is a fault; an empty row inside it adds no keys and is
        // accepted.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QJsonArray row = rows[r].toArray();
            for (qsizetype k = 0; k < row.size(); ++k) {
                if (!readKey(row[k], QStringLiteral("layout.rows[%1][%2]").arg(r).arg(k),
                             QStringLiteral("label"), 0xE7)) {
                    return false;
                }
            }
        }
        return true;
    }
    const QJsonArray buttons = layout.value(QStringLiteral("buttons")).toArray();
    if (buttons.isEmpty()) {
        return faults->fail(QStringLiteral("layout.buttons is missing"));
    }
    for (qsizetype b = 0; b < buttons.size(); ++b) {
        if (!readKey(buttons[b], QStringLiteral("layout.buttons[%1]").arg(b),
                     QStringLiteral("name"), 5)) {
            return false;
        }
    }
    return true;
}

bool readRegion(const QString& id, const QJsonObject& object, DeviceDescription::Region* region,
                Faults* faults) {
    const QString where = QStringLiteral("regions.") + id;
    region->id = id;
    // A region must have a size of 1..2048 before its location is read.
    const std::optional<qint64> size = integerAt(object, QStringLiteral("size"), 1, kMaxRegionSize);
    if (!size) {
        return faults->fail(where + QStringLiteral(".size is out of range"));
    }
    region->size = static_cast<int>(*size);
    // A property region is read from device properties and takes precedence over an address;
    // perProfile is only read for address regions.
    if (object.contains(QStringLiteral("property"))) {
        const std::optional<qint64> property =
            integerAt(object, QStringLiteral("property"), 0, 255);
        if (!property) {
            return faults->fail(where + QStringLiteral(".property is out of range"));
        }
        region->isProperty = true;
        region->property = static_cast<int>(*property);
    } else {
        const std::optional<qint64> address =
            integerAt(object, QStringLiteral("address"), 0, 0x7FFFFFFF);
        if (!address) {
            return faults->fail(where + QStringLiteral(" needs a property or an address"));
        }
        region->address = *address;
        if (object.contains(QStringLiteral("perProfile"))) {
            // The step is at least the region's size so profile copies cannot overlap: size 64
            // accepts perProfile 64 but refuses 32.
            const std::optional<qint64> step =
                integerAt(object, QStringLiteral("perProfile"), *size, 0x1000000);
            if (!step) {
                return faults->fail(where + QStringLiteral(".perProfile is out of range"));
            }
            region->perProfile = static_cast<int>(*step);
        }
    }
    // A missing or non-boolean value leaves blankIsDefault false.
    region->blankIsDefault = object.value(QStringLiteral("blankIsDefault")).toBool();
    return true;
}

bool readSetting(const QString& id, const QJsonObject& object, const DeviceDescription& description,
                 DeviceDescription::Setting* setting, Faults* faults) {
    const QString where = QStringLiteral("settings.") + id;
    setting->id = id;
    setting->region = object.value(QStringLiteral("region")).toString();
    setting->type = object.value(QStringLiteral("type")).toString();
    setting->defaultValue = object.value(QStringLiteral("default"));
    setting->bigEndian =
        object.value(QStringLiteral("byteOrder")).toString() == QLatin1String("big");
    // Looked up in the description being built, so a setting can only name a region read earlier.
    const DeviceDescription::Region* region = description.region(setting->region);
    if (!region) {
        return faults->fail(where + QStringLiteral(".region is not a region"));
    }
    const std::optional<qint64> offset =
        integerAt(object, QStringLiteral("offset"), 0, region->size - 1);
    if (!offset) {
        return faults->fail(where + QStringLiteral(".offset is out of range"));
    }
    setting->offset = static_cast<int>(*offset);
    const QString& type = setting->type;
    if (type == QLatin1String("number") || type == QLatin1String("choice") ||
        type == QLatin1String("text")) {
        const std::optional<qint64> size =
            integerAt(object, QStringLiteral("size"), 1, type == QLatin1String("text") ? 2048 : 4);
        // Number and choice sizes are 1, 2 or 4 bytes (3 is refused); text may be up to 2048.
        if (!size || (type != QLatin1String("text") && *size == 3)) {
            return faults->fail(where + QStringLiteral(".size is out of range"));
        }
        setting->size = static_cast<int>(*size);
    }
    if (type == QLatin1String("number")) {
        // A missing scale means 1.0; the negated comparison also refuses a NaN scale.
        setting->scale = object.value(QStringLiteral("scale")).toDouble(1.0);
        const std::optional<qint64> minimum =
            integerAt(object, QStringLiteral("min"), 0, 0xFFFFFFFFLL);
        const std::optional<qint64> maximum =
            integerAt(object, QStringLiteral("max"), 0, 0xFFFFFFFFLL);
        if (!minimum || !maximum || *minimum > *maximum || !(setting->scale > 0)) {
            return faults->fail(where + QStringLiteral(" has no valid range"));
        }
        setting->minimum = *minimum;
        setting->maximum = *maximum;
        // The default has to be a number inside min..max; a missing default fails here.
        if (!setting->defaultValue.isDouble() || setting->defaultValue.toDouble() < *minimum ||
            setting->defaultValue.toDouble() > *maximum) {
            return faults->fail(where + QStringLiteral(".default is out of range"));
        }
    } else if (type == QLatin1String("choice")) {
        const QJsonArray choices = object.value(QStringLiteral("choices")).toArray();
        // A choice is either a bare number, used as both code and value, or an object with a code
        // and a value.
        for (const QJsonValue& choice : choices) {
            if (choice.isDouble()) {
                setting->choices.emplace_back(choice.toInteger(), choice);
            } else {
                const QJsonObject pair = choice.toObject();
                const std::optional<qint64> code =
                    integerAt(pair, QStringLiteral("code"), 0, 0xFFFFFFFFLL);
                if (!code || !pair.contains(QStringLiteral("value"))) {
                    return faults->fail(where + QStringLiteral(".choices has a bad choice"));
                }
                setting->choices.emplace_back(*code, pair.value(QStringLiteral("value")));
            }
        }
        if (setting->choices.empty()) {
            return faults->fail(where + QStringLiteral(".choices is missing"));
        }
    } else if (type == QLatin1String("dpiStages")) {
        const std::optional<qint64> stages = integerAt(object, QStringLiteral("maxStages"), 1, 16);
        const std::optional<qint64> minimum = integerAt(object, QStringLiteral("min"), 1, 65535);
        const std::optional<qint64> maximum = integerAt(object, QStringLiteral("max"), 1, 65535);
        if (!stages || !minimum || !maximum || *minimum > *maximum) {
            return faults->fail(where + QStringLiteral(" has no valid stages or range"));
        }
        setting->maxStages = static_cast<int>(*stages);
        setting->minimum = *minimum;
        setting->maximum = *maximum;
    } else if (type != QLatin1String("colour") && type != QLatin1String("keyColours") &&
               type != QLatin1String("keyMap") && type != QLatin1String("text")) {
        return faults->fail(where + QStringLiteral(".type is unknown"));
    }
    // Checks the whole setting against its region: a colour at offset 62 in a 64-byte region needs
    // 65 bytes and is refused.
    if (setting->offset + description.settingSize(*setting) > region->size) {
        return faults->fail(where + QStringLiteral(" does not fit its region"));
    }
    return true;
}

}  // namespace

std::optional<DeviceDescription> DeviceDescription::load(const QString& path,
                                                         const QString& deviceId, QString* error) {
    const QString name = QFileInfo(path).fileName();
    auto refuse = [&](const QString& fault) {
        *error = QStringLiteral("The description %1 was not used: %2").arg(name, fault);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(file.errorString());
    }
    // The size cap is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxFileSize) {
        return refuse(QStringLiteral("it is larger than %1 bytes").arg(kMaxFileSize));
    }
    const QByteArray text = file.readAll();
    const qsizetype start = text.indexOf("export default");
    const qsizetype end = text.lastIndexOf(';');
    if (start < 0 || end < start) {
        return refuse(QStringLiteral("it has no `export default ...;`"));
    }
    // The JSON is taken from just after the keyword up to the last semicolon in the file, so
    // trailing text after that semicolon is ignored.
    const qsizetype jsonStart = start + qsizetype(sizeof("export default") - 1);
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(text.mid(jsonStart, end - jsonStart), &parseError);
    if (!document.isObject()) {
        // A parse error is reported as such; valid JSON that is not an object gets its own
        // message.
        return refuse(parseError.error == QJsonParseError::NoError
                          ? QStringLiteral("it does not export an object")
                          : parseError.errorString());
    }
    QString fault;
    std::optional<DeviceDescription> description = fromJson(document.object(), deviceId, &fault);
    if (!description) {
        return refuse(fault);
    }
    // Only a description that passed every check gets its file name.
    description->m_fileName = name;
    return description;
}

std::optional<DeviceDescription> DeviceDescription::fromJson(const QJsonObject& object,
                                                             const QString& deviceId,
                                                             QString* error) {
    Faults faults;
    auto refuse = [&](const QString& fault) {
        faults.fail(fault);
        *error = faults.first;
        return std::nullopt;
    };
    // A missing or non-numeric format reads as 0 and is refused.
    if (object.value(QStringLiteral("format")).toInt() != 1) {
        return refuse(QStringLiteral("format is not 1"));
    }
    if (object.value(QStringLiteral("deviceId")).toString() != deviceId) {
        return refuse(QStringLiteral("deviceId is not %1").arg(deviceId));
    }
    DeviceDescription description;
    const QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind != QLatin1String("keyboard") && kind != QLatin1String("mouse")) {
        return refuse(QStringLiteral("kind is not keyboard or mouse"));
    }
    description.m_keyboard = kind == QLatin1String("keyboard");
    if (!readKeys(object.value(QStringLiteral("layout")).toObject(), description.m_keyboard,
                  &description.m_keys, &faults)) {
        return refuse(faults.first);
    }
    // An absent regions object simply gives no regions; settings naming a region will then fail.
    const QJsonObject regions = object.value(QStringLiteral("regions")).toObject();
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        Region region;
        if (!readRegion(it.key(), it.value().toObject(), &region, &faults)) {
            return refuse(faults.first);
        }
        description.m_regions.push_back(region);
    }
    const QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
    if (settings.isEmpty()) {
        return refuse(QStringLiteral("settings is missing"));
    }
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        Setting setting;
        if (!readSetting(it.key(), it.value().toObject(), description, &setting, &faults)) {
            return refuse(faults.first);
        }
        description.m_settings.push_back(setting);
    }
    // The active-profile setting must be a number setting and the count 1..16.
    const QJsonObject profiles = object.value(QStringLiteral("profiles")).toObject();
    const std::optional<qint64> count =
        integerAt(profiles, QStringLiteral("count"), 1, kMaxProfiles);
    description.m_activeSetting = profiles.value(QStringLiteral("active")).toString();
    const Setting* active = description.setting(description.m_activeSetting);
    if (!count || !active || active->type != QLatin1String("number")) {
        return refuse(QStringLiteral("profiles is not a count and a number setting"));
    }
    description.m_profileCount = static_cast<int>(*count);
    if (object.contains(QStringLiteral("macros"))) {
        const QJsonObject macros = object.value(QStringLiteral("macros")).toObject();
        const std::optional<qint64> address =
            integerAt(macros, QStringLiteral("address"), 0, 0x7fffffff);
        const std::optional<qint64> count = integerAt(macros, QStringLiteral("slots"), 0, 4096);
        const std::optional<qint64> slotSize =
            integerAt(macros, QStringLiteral("slotSize"), 1, kMaxRegionSize);
        // Each step takes 4 bytes beside one further byte, so slotSize 64 allows at most (64 - 1)
        // / 4 = 15 steps; steps are only read once slotSize is valid.
        const std::optional<qint64> steps =
            slotSize ? integerAt(macros, QStringLiteral("stepsPerSlot"), 0, (*slotSize - 1) / 4)
                     : std::nullopt;
        if (!address || !count || !slotSize || !steps) {
            return refuse(
                QStringLiteral("macros is not an address, slots, slotSize and "
                               "stepsPerSlot"));
        }
        description.m_macros = Macros{*address, static_cast<int>(*count),
                                      static_cast<int>(*slotSize), static_cast<int>(*steps)};
    }
    return description;
}

const DeviceDescription::Region* DeviceDescription::region(const QString& id) const {
    for (const Region& region : m_regions) {
        if (region.id == id) {
            return &region;
        }
    }
    return nullptr;
}

const DeviceDescription::Setting* DeviceDescription::setting(const QString& id) const {
    for (const Setting& setting : m_settings) {
        if (setting.id == id) {
            return &setting;
        }
    }
    return nullptr;
}

// Returns the first setting of that type in file order.
const DeviceDescription::Setting* DeviceDescription::settingOfType(const QString& type) const {
    for (const Setting& setting : m_settings) {
        if (setting.type == type) {
            return &setting;
        }
    }
    return nullptr;
}

// A label match, ignoring case, wins over a usage number, so a key labelled "4" is found before a
// key with usage 4.
std::optional<int> DeviceDescription::keyIndex(const QString& text) const {
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].label.compare(text, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    // Text that is not a number in 1..0xFFFF skips the usage search.
    const std::optional<qint64> usage = integerFromText(text, 1, 0xFFFF);
    for (std::size_t i = 0; usage && i < m_keys.size(); ++i) {
        if (m_keys[i].usage == *usage) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int DeviceDescription::activeProfile(const SimDevice& device) const {
    // Read from the first copy of its region: the active profile cannot live in a profile.
    const Setting* active = setting(m_activeSetting);
    const Region* owner = active ? region(active->region) : nullptr;
    // Region copy 1 is used even for a repeated region, since the active profile is needed to pick
    // any other copy.
    const QByteArray all = owner ? regionBytes(device, *owner, 1) : QByteArray();
    // No bytes, or an all-zero blank region, means profile 1.
    if (all.isEmpty() || (owner->blankIsDefault && all.count('\0') == all.size())) {
        return 1;
    }
    const QByteArray bytes = all.mid(active->offset, active->size);
    quint64 raw = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        // Little-endian reads from the last byte down: bytes {0x02, 0x00} give raw 0x00 then 0x02,
        // so raw = 2.
        const int index = active->bigEndian ? i : static_cast<int>(bytes.size()) - 1 - i;
        raw = (raw << 8) | static_cast<unsigned char>(bytes[index]);
    }
    // The stored raw value is divided by the scale and rounded; a result outside 1..profile count
    // falls back to profile 1.
    const qint64 value = std::llround(static_cast<double>(raw) / active->scale);
    return value >= 1 && value <= m_profileCount ? static_cast<int>(value) : 1;
}

QByteArray DeviceDescription::regionBytes(const SimDevice& device, const Region& region,
                                          int profile) const {
    if (region.isProperty) {
        const auto it = device.properties.find(region.property);
        // Property values are cut or zero-padded to exactly the region size, so a missing property
        // reads as all zeros.
        QByteArray bytes = it == device.properties.end() ? QByteArray() : it->second;
        bytes = bytes.left(region.size);
        return bytes + QByteArray(region.size - bytes.size(), '\0');
    }
    // Profile copies step by perProfile: address 0x100, step 0x40 and profile 3 give 0x180. A copy
    // past the end of memory gives empty bytes.
    const qint64 address = region.address + qint64(profile - 1) * region.perProfile;
    if (address + region.size > device.memory.size()) {
        return QByteArray();
    }
    return device.memory.mid(address, region.size);
}

QByteArray DeviceDescription::macroSlotBytes(const SimDevice& device, int slot) const {
    // Slots are numbered from 1; slot 2 with slotSize 64 starts 64 bytes after the macro address.
    if (slot < 1 || slot > m_macros.slotCount) {
        return QByteArray();
    }
    const qint64 address = m_macros.address + qint64(slot - 1) * m_macros.slotSize;
    if (address + m_macros.slotSize > device.memory.size()) {
        return QByteArray();
    }
    return device.memory.mid(address, m_macros.slotSize);
}

QByteArray DeviceDescription::settingBytes(const SimDevice& device, const Setting& setting) const {
    const Region* owner = region(setting.region);
    if (!owner) {
        return QByteArray();
    }
    // Only a region repeated per profile consults the active profile.
    const int profile = owner->perProfile > 0 ? activeProfile(device) : 1;
    const QByteArray bytes = regionBytes(device, *owner, profile);
    // Empty bytes mean the setting is unread or blank, which callers see as its default.
    if (bytes.isEmpty() || (owner->blankIsDefault && bytes.count('\0') == bytes.size())) {
        return QByteArray();
    }
    return bytes.mid(setting.offset, settingSize(setting));
}

// A colour takes 3 bytes, keyColours 3 per key, keyMap 2 per key, dpiStages 2 plus 2 per stage (5
// stages need 12); other types use their declared size.
int DeviceDescription::settingSize(const Setting& setting) const {
    if (setting.type == QLatin1String("colour")) {
        return 3;
    }
    if (setting.type == QLatin1String("keyColours")) {
        return 3 * static_cast<int>(m_keys.size());
    }
    if (setting.type == QLatin1String("keyMap")) {
        return 2 * static_cast<int>(m_keys.size());
    }
    if (setting.type == QLatin1String("dpiStages")) {
        return 2 + 2 * setting.maxStages;
    }
    return setting.size;
}
