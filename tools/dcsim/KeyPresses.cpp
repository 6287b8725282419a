#include "KeyPresses.h"

#include "SettingValues.h"

namespace KeyPresses {

namespace {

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

}  // namespace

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
    HeldKeys& held = world.heldKeys(device->hardwareId);
    if (motion != Motion::Release) {
        const KeyAction action = SettingValues::keyMap(*description, *device)[*key];
        if (const std::optional<HeldKeys::Report> report = held.press(*key, action)) {
            world.queueData(*report);
        }
    }
    if (motion != Motion::Press) {
        if (const std::optional<HeldKeys::Report> report = held.release(*key)) {
            world.queueData(*report);
        }
    }
    return QString();
}

}  // namespace KeyPresses
