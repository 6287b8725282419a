#pragma once

#include "ClientAppDir.h"

#include <QJsonObject>
#include <QString>

// The simulated device's entry in `dcsim state` of the directory's simulator; empty when it is
// not listed.
QJsonObject simDevice(const ClientAppDir& dir, const QString& hardwareId);
