/*
 * Starts update checks with the first device snapshot entry and the stored client "version"
 * setting, keeping only the newest UpdateCheck and forwarding its closeApp.
 */
#include "shell/UpdateChecks.h"

#include "device/DeviceSnapshot.h"
#include "profiles/ClientSettingsStore.h"
#include "update/check/UpdateCheck.h"

UpdateChecks::UpdateChecks(const DeviceSnapshot& devices, const ClientSettingsStore& settings,
                           QObject* parent)
    : QObject(parent), m_devices(devices), m_settings(settings) {}

void UpdateChecks::start(bool manual) {
    const std::optional<DeviceSnapshotEntry> device = m_devices.first();
    // m_check is a QPointer, so a check already destroyed gives null here and deleting it does
    // nothing.
    delete m_check.data();
    auto* check = new UpdateCheck(m_presenterFactory ? m_presenterFactory() : nullptr, this);
    m_check = check;
    connect(check, &UpdateCheck::closeApp, this, &UpdateChecks::closeApp);
    check->doCheckUpdate(device ? device->deviceId : QString(),
                         device ? device->version : QString(),
                         m_settings.value(QStringLiteral("version")), manual);
}
