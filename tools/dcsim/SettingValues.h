#pragma once

#include "DeviceDescription.h"
#include "KeyAction.h"
#include "SimDevice.h"

#include <QJsonObject>
#include <vector>

// The settings a device holds, decoded as its description says. A region that holds its
// defaults (blankIsDefault, all zero) and a value that is not valid for its setting both read as
// the setting's default, as the device itself treats them.
namespace SettingValues {

// Every setting by id, for the active profile where a setting exists per profile. A key map
// lists only the keys that do not keep their own function; key colours only the keys with a
// colour of their own. *invalid receives the ids of settings whose bytes were not valid.
QJsonObject decode(const DeviceDescription& description, const SimDevice& device,
                   QStringList* invalid);

// The current key map: one action per key or button, in layout order, with the own function
// resolved to the key's own usage (Keyboard) or button number (Button).
std::vector<KeyAction> keyMap(const DeviceDescription& description, const SimDevice& device);

}  // namespace SettingValues
