/*
 * Carries out one key command. It resolves a present device, its description and the key, then
 * requires that the registered data callback belongs to the device's listed hardware id. The key's
 * current key-map action then goes through the device's HeldKeys, and each resulting report is
 * queued on the world. A macro key instead plays its slot's steps through the same HeldKeys, using
 * negative ids so they cannot clash with key indices.
 */
#include "KeyPresses.h"

#include "MacroSlot.h"
#include "SettingValues.h"

#include <algorithm>

namespace KeyPresses {

namespace {

// Hardware ids are tried across all devices before DeviceIDs, so a DeviceID only matches when no
// present device has that text as a hardware id. Devices that are not present are skipped.
SimDevice* findDevice(SimWorld& world, const QString& text) {
    for (SimDevice& device : world.devices()) {
        if (device.present && (device.listedHardwareId() == text || device.hardwareId == text)) {
            return &device;
        }
    }
    for (SimDevice& device : world.devices()) {
        if (device.present && device.deviceId == text) {
            return &device;
        }
    }
    return nullptr;
}

// Keys a macro holds down are told apart from the physical keys by ids below zero.
int macroKeyId(const KeyAction& action) {
    // The extra 0x100 keeps a keyboard and a media key with the same code apart: code 0xE9 gives
    // -234 as a keyboard key and -490 as a media key.
    return -1 - (action.kind == KeyAction::Kind::Media ? 0x100 : 0) - action.code;
}

// Sends the macro's key steps in order; delays are not waited for. A key the macro leaves down
// is let go at its end, so that no key stays held after the macro.
void playMacro(SimWorld& world, HeldKeys& held, const std::vector<MacroSlot::Step>& steps) {
    // down holds only the ids this macro actually pressed. A press of an id already held sends
    // nothing and is not added. Steps whose scan code has no key are skipped.
    std::vector<int> down;
    for (const MacroSlot::Step& step : steps) {
        if (step.kind == MacroSlot::Step::Kind::Delay) {
            continue;
        }
        const std::optional<KeyAction> action =
            MacroSlot::actionOfScanCode(step.scan, step.extended);
        if (!action) {
            continue;
        }
        const int id = macroKeyId(*action);
        std::optional<HeldKeys::Report> report;
        if (step.kind == MacroSlot::Step::Kind::Press) {
            report = held.press(id, *action);
            if (report) {
                down.push_back(id);
            }
        } else {
            report = held.release(id);
            down.erase(std::remove(down.begin(), down.end(), id), down.end());
        }
        if (report) {
            world.queueData(*report);
        }
    }
    // Leftover keys are released in the order they were pressed.
    for (const int id : down) {
        if (const std::optional<HeldKeys::Report> report = held.release(id)) {
            world.queueData(*report);
        }
    }
}

}  // namespace

// The checks run in a fixed order, and the first failing one gives the returned message.
QString run(SimWorld& world, const QString& deviceText, const QString& keyText, Motion motion) {
    SimDevice* device = findDevice(world, deviceText);
    if (!device) {
        return QStringLiteral("no device %1").arg(deviceText);
    }
    if (device->bootLoader) {
        return QStringLiteral("%1 is in boot-loader mode").arg(deviceText);
    }
    QString descriptionError;
    const DeviceDescription* description =
        world.descriptions().find(device->deviceId, &descriptionError);
    if (!description) {
        return descriptionError.isEmpty()
                   ? QStringLiteral("%1 has no device description").arg(device->deviceId)
                   : descriptionError;
    }
    const std::optional<int> key = description->keyIndex(keyText);
    if (!key) {
        return QStringLiteral("%1 has no key %2").arg(device->deviceId, keyText);
    }
    const SimWorld::DataRegistration& registration = world.dataRegistration();
    if (!registration.callback || registration.hardwareId != device->listedHardwareId()) {
        return QStringLiteral("no data callback registered for %1 (dconDeviceData)")
            .arg(device->listedHardwareId());
    }
    // Held state is keyed by the plain hardware id and kept by the world between calls, so a Press
    // now and a Release later pair up.
    HeldKeys& held = world.heldKeys(device->hardwareId);
    if (motion != Motion::Release) {
        const KeyAction action = SettingValues::keyMap(*description, *device)[*key];
        // A macro key is never recorded as held, so its own release finds nothing and sends
        // nothing. A slot that fails to decode plays nothing, and run still reports success.
        if (action.kind == KeyAction::Kind::Macro) {
            // The macro plays as the key goes down; its steps are the slot's as they are now.
            const std::optional<std::vector<MacroSlot::Step>> steps =
                MacroSlot::decode(description->macroSlotBytes(*device, action.code),
                                  description->macros().stepsPerSlot);
            if (steps) {
                playMacro(world, held, *steps);
            }
        } else if (const std::optional<HeldKeys::Report> report = held.press(*key, action)) {
            world.queueData(*report);
        }
    }
    // A Tap runs both the press and this release.
    if (motion != Motion::Press) {
        if (const std::optional<HeldKeys::Report> report = held.release(*key)) {
            world.queueData(*report);
        }
    }
    // Empty also when no report was queued, for example when releasing a key that was not down.
    return QString();
}

}  // namespace KeyPresses
