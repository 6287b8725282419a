/*
 * Turns the raw bytes that the description assigns to each setting into JSON values, and builds
 * the list of key actions. decode walks every setting of the description, fetches its bytes with
 * settingBytes and hands them to value. value picks a decoder by the setting's type string. A
 * decoder that finds an out-of-range or unknown value returns nullopt, and value then falls back
 * to the setting's default and clears the valid flag. keyMap reads the keyMap setting's bytes on
 * its own and turns each key's own function into a concrete action.
 */
#include "SettingValues.h"

#include <QJsonArray>
#include <cmath>

namespace SettingValues {

namespace {

// Builds one unsigned integer from the bytes, reading them in order when bigEndian and from the
// last byte back otherwise. For example, bytes 0x01 0x02 give 0x0102 big-endian and 0x0201
// little-endian. An empty array gives 0, and bytes beyond the eighth shift the earlier ones out of
// the top.
quint64 unsignedValue(const QByteArray& bytes, bool bigEndian) {
    quint64 raw = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const qsizetype index = bigEndian ? i : bytes.size() - 1 - i;
        raw = (raw << 8) | static_cast<unsigned char>(bytes[index]);
    }
    return raw;
}

// Formats the three bytes starting at at as a lower-case #rrggbb string, each byte padded to two
// hex digits, so 0x0A 0xFF 0x00 gives "#0aff00".
QString colourText(const QByteArray& bytes, qsizetype at) {
    return QStringLiteral("#%1%2%3")
        .arg(static_cast<unsigned char>(bytes[at]), 2, 16, QLatin1Char('0'))
        .arg(static_cast<unsigned char>(bytes[at + 1]), 2, 16, QLatin1Char('0'))
        .arg(static_cast<unsigned char>(bytes[at + 2]), 2, 16, QLatin1Char('0'));
}

// Divides the raw integer by scale and rounds to the nearest whole number before the range check,
// so minimum and maximum are in scaled units. For example, raw 250 with scale 10 gives 25, which
// must lie within minimum..maximum or the value is rejected.
std::optional<QJsonValue> number(const DeviceDescription::Setting& setting,
                                 const QByteArray& bytes) {
    const double raw = static_cast<double>(unsignedValue(bytes, setting.bigEndian));
    const qint64 value = std::llround(raw / setting.scale);
    if (value < setting.minimum || value > setting.maximum) {
        return std::nullopt;
    }
    return QJsonValue(value);
}

// The raw integer must equal one of the setting's choice codes. The first match's JSON value is
// returned, so if codes repeat the earlier entry wins.
std::optional<QJsonValue> choice(const DeviceDescription::Setting& setting,
                                 const QByteArray& bytes) {
    const qint64 code = static_cast<qint64>(unsignedValue(bytes, setting.bigEndian));
    for (const auto& [choiceCode, value] : setting.choices) {
        if (choiceCode == code) {
            return value;
        }
    }
    return std::nullopt;
}

// Byte 0 is the stage count and byte 1 the 1-based active stage, followed by count two-byte DPI
// values from byte 2. For example, 02 01 then 0x0190 0x0320 big-endian gives stages [400, 800]
// with active 1. A count of 0 or above maxStages, an active stage outside 1..count, or any DPI
// outside minimum..maximum rejects the whole setting.
std::optional<QJsonValue> dpiStages(const DeviceDescription::Setting& setting,
                                    const QByteArray& bytes) {
    const int count = static_cast<unsigned char>(bytes[0]);
    const int active = static_cast<unsigned char>(bytes[1]);
    if (count < 1 || count > setting.maxStages || active < 1 || active > count) {
        return std::nullopt;
    }
    QJsonArray stages;
    for (int i = 0; i < count; ++i) {
        const qint64 dpi =
            static_cast<qint64>(unsignedValue(bytes.mid(2 + 2 * i, 2), setting.bigEndian));
        if (dpi < setting.minimum || dpi > setting.maximum) {
            return std::nullopt;
        }
        stages.append(dpi);
    }
    return QJsonValue(
        QJsonObject{{QStringLiteral("stages"), stages}, {QStringLiteral("active"), active}});
}

// Reads three bytes per key in layout order. Keys whose triple is all zero have no colour of their
// own and are left out, so an empty region gives an empty object.
QJsonValue keyColours(const DeviceDescription& description, const QByteArray& bytes) {
    QJsonObject colours;
    for (std::size_t i = 0; i < description.keys().size() && bytes.size() > 0; ++i) {
        const qsizetype at = static_cast<qsizetype>(3 * i);
        if (bytes.mid(at, 3) != QByteArray(3, '\0')) {
            colours.insert(description.keys()[i].label, colourText(bytes, at));
        }
    }
    return colours;
}

// Reads two bytes per key in layout order and decodes each pair into a KeyAction. Keys whose
// action is Own are left out, so only remapped keys appear, under their labels.
QJsonValue keyMapValue(const DeviceDescription& description, const QByteArray& bytes) {
    QJsonObject map;
    for (std::size_t i = 0; i < description.keys().size() && bytes.size() > 0; ++i) {
        const qsizetype at = static_cast<qsizetype>(2 * i);
        const KeyAction action = KeyAction::decode(static_cast<unsigned char>(bytes[at]),
                                                   static_cast<unsigned char>(bytes[at + 1]),
                                                   description.macros().slotCount);
        if (action.kind != KeyAction::Kind::Own) {
            map.insert(description.keys()[i].label, action.text());
        }
    }
    return map;
}

// keyColours and keyMap are handled before the empty check, so an empty region gives them an empty
// object rather than the default. Any type not listed here leaves decoded empty, so it returns the
// default and is reported as invalid.
QJsonValue value(const DeviceDescription& description, const DeviceDescription::Setting& setting,
                 const QByteArray& bytes, bool* valid) {
    *valid = true;
    const QString& type = setting.type;
    if (type == QLatin1String("keyColours")) {
        return keyColours(description, bytes);
    }
    if (type == QLatin1String("keyMap")) {
        return keyMapValue(description, bytes);
    }
    // An empty region stands for the device's defaults, so it reads as the setting's default and
    // still counts as valid.
    if (bytes.isEmpty()) {
        return setting.defaultValue;
    }
    if (type == QLatin1String("colour")) {
        return colourText(bytes, 0);
    }
    if (type == QLatin1String("text")) {
        // The text ends at the first NUL byte; if there is none, the whole region is read as
        // UTF-8.
        const qsizetype end = bytes.indexOf('\0');
        return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    }
    std::optional<QJsonValue> decoded;
    if (type == QLatin1String("number")) {
        decoded = number(setting, bytes);
    } else if (type == QLatin1String("choice")) {
        decoded = choice(setting, bytes);
    } else if (type == QLatin1String("dpiStages")) {
        decoded = dpiStages(setting, bytes);
    }
    *valid = decoded.has_value();
    return decoded.value_or(setting.defaultValue);
}

}  // namespace

// Gives every setting a value, using the default where its bytes are not valid. invalid must point
// to a list, since the id of each invalid setting is appended to it.
QJsonObject decode(const DeviceDescription& description, const SimDevice& device,
                   QStringList* invalid) {
    QJsonObject values;
    for (const DeviceDescription::Setting& setting : description.settings()) {
        bool valid = true;
        values.insert(setting.id, value(description, setting,
                                        description.settingBytes(device, setting), &valid));
        if (!valid) {
            invalid->append(setting.id);
        }
    }
    return values;
}

// Returns exactly one action per key, even when there is no keyMap setting or the region is too
// short for a key. Any action of kind Own becomes the key's own usage code, as a Keyboard action
// on keyboards and a Button action otherwise.
std::vector<KeyAction> keyMap(const DeviceDescription& description, const SimDevice& device) {
    const DeviceDescription::Setting* setting = description.settingOfType(QStringLiteral("keyMap"));
    const QByteArray bytes = setting ? description.settingBytes(device, *setting) : QByteArray();
    std::vector<KeyAction> actions;
    for (std::size_t i = 0; i < description.keys().size(); ++i) {
        const qsizetype at = static_cast<qsizetype>(2 * i);
        // Key i needs the bytes at 2i and 2i+1. A 6-byte region therefore covers keys 0 to 2, and
        // key 3 gets KeyAction{}.
        KeyAction action = bytes.size() >= at + 2
                               ? KeyAction::decode(static_cast<unsigned char>(bytes[at]),
                                                   static_cast<unsigned char>(bytes[at + 1]),
                                                   description.macros().slotCount)
                               : KeyAction{};
        if (action.kind == KeyAction::Kind::Own) {
            action.kind =
                description.isKeyboard() ? KeyAction::Kind::Keyboard : KeyAction::Kind::Button;
            action.code = description.keys()[i].usage;
        }
        actions.push_back(action);
    }
    return actions;
}

}  // namespace SettingValues
