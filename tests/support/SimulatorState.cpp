#include "SimulatorState.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject simDevice(const ClientAppDir& dir, const QString& hardwareId) {
    const ClientAppDir::DcsimResult result = dir.runDcsim({"state"});
    const QJsonArray devices =
        QJsonDocument::fromJson(result.out.toUtf8()).object().value("devices").toArray();
    for (const QJsonValue& device : devices) {
        if (device.toObject().value("HardwareID").toString() == hardwareId) {
            return device.toObject();
        }
    }
    return {};
}
