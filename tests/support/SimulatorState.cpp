/*
 * Reads the simulator's state by running dcsim's state command and parsing its JSON output;
 * simDevice looks a device up in that state by HardwareID through simDeviceIn.
 */
#include "SimulatorState.h"

#include "ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject stateFrom(const ToolResult& result) {
    // A nonzero exit, or output that is not a JSON object, gives an empty object, so every lookup
    // in it finds nothing.
    return result.exitCode == 0 ? QJsonDocument::fromJson(result.out.toUtf8()).object()
                                : QJsonObject();
}

}  // namespace

QJsonObject simDevice(const ClientAppDir& dir, const QString& hardwareId) {
    return simDeviceIn(stateFrom(dir.runDcsim({"state"})), hardwareId);
}

QJsonObject simulatorState(const QString& dcsimPath) {
    return stateFrom(runTool(dcsimPath, {QStringLiteral("state")}));
}

QJsonObject simDeviceIn(const QJsonObject& state, const QString& hardwareId) {
    for (const QJsonValue& device : state.value(QStringLiteral("devices")).toArray()) {
        if (device.toObject().value(QStringLiteral("HardwareID")).toString() == hardwareId) {
            return device.toObject();
        }
    }
    return {};
}
