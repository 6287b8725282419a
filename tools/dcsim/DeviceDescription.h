#pragma once

#include "SimDevice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

// A device description as the page reads it (view/devices/*.js): the keys or buttons of the
// device, the regions of its properties and memory and the settings encoded in them. Only what
// the simulator acts on is kept.
class DeviceDescription {
public:
    struct Key {
        QString label;  // a keyboard key's legend or a mouse button's name
        int usage = 0;  // keyboard usage (page 0x07) or button number
    };
    struct Region {
        QString id;
        bool isProperty = false;
        int property = 0;
        qint64 address = 0;
        int size = 0;
        int perProfile = 0;  // memory only: the distance between the copies of the profiles
        bool blankIsDefault = false;
    };
    struct Setting {
        QString id;
        QString region;
        int offset = 0;
        QString type;  // number, choice, colour, text, keyColours, keyMap, dpiStages
        int size = 1;
        bool bigEndian = false;
        double scale = 1.0;
        qint64 minimum = 0;
        qint64 maximum = 0;
        int maxStages = 0;
        QJsonValue defaultValue;
        std::vector<std::pair<qint64, QJsonValue>> choices;  // code, value
    };
    // Where the macros live: `slotCount` slots of `slotSize` bytes from `address`; none without
    // them.
    struct Macros {
        qint64 address = 0;
        int slotCount = 0;
        int slotSize = 0;
        int stepsPerSlot = 0;
    };

    // Reads a description file: the JSON after `export default` up to the final `;`. Nothing,
    // with *error naming the file and the first fault, when it cannot be used.
    static std::optional<DeviceDescription> load(const QString& path, const QString& deviceId,
                                                 QString* error);
    // The same from the JSON object; *error holds the fault alone.
    static std::optional<DeviceDescription> fromJson(const QJsonObject& object,
                                                     const QString& deviceId, QString* error);

    QString fileName() const { return m_fileName; }
    bool isKeyboard() const { return m_keyboard; }
    const std::vector<Key>& keys() const { return m_keys; }
    const std::vector<Setting>& settings() const { return m_settings; }
    const Macros& macros() const { return m_macros; }
    // The bytes of macro slot 1..slotCount; empty when there is no such slot or the memory does not
    // reach it.
    QByteArray macroSlotBytes(const SimDevice& device, int slot) const;
    const Region* region(const QString& id) const;
    const Setting* setting(const QString& id) const;
    // The first setting of the type, or null.
    const Setting* settingOfType(const QString& type) const;

    // The key whose label is the text (case-insensitive), else the key whose usage is the text
    // read as a number (decimal or 0x hex). Nothing when neither matches.
    std::optional<int> keyIndex(const QString& text) const;
    // The active on-device profile, 1..count; 1 when the device holds no valid one.
    int activeProfile(const SimDevice& device) const;
    // The bytes of the region for the profile (properties padded with zeros to the region's
    // size); empty when the device's memory does not reach that far.
    QByteArray regionBytes(const SimDevice& device, const Region& region, int profile) const;
    // The setting's bytes for the active profile; empty when the region holds its defaults
    // (blankIsDefault and all zero) or cannot be read.
    QByteArray settingBytes(const SimDevice& device, const Setting& setting) const;
    // Bytes a setting occupies in its region.
    int settingSize(const Setting& setting) const;

private:
    QString m_fileName;
    bool m_keyboard = true;
    std::vector<Key> m_keys;
    std::vector<Region> m_regions;
    std::vector<Setting> m_settings;
    Macros m_macros;
    int m_profileCount = 1;
    QString m_activeSetting;
};
