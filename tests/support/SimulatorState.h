#pragma once

#include "ClientAppDir.h"

#include <QJsonObject>
#include <QString>

// The simulated device's entry in `dcsim state` of the directory's simulator; empty when it is
// not listed.
QJsonObject simDevice(const ClientAppDir& dir, const QString& hardwareId);

// `dcsim state` as the given dcsim reports it for the simulator of this process's environment
// (DC_SIM_SOCKET); empty when dcsim fails.
QJsonObject simulatorState(const QString& dcsimPath);

// A device's entry in a `dcsim state` object; empty when it is not listed.
QJsonObject simDeviceIn(const QJsonObject& state, const QString& hardwareId);
