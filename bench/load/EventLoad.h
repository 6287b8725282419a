#pragma once

#include <QJsonObject>

// Device reports sent by the simulator from its own thread, each numbered, reaching the page's
// onDeviceData handler all and in order; the client's resident memory before and after.
// {"pass": bool, ...}; {"error"} when it could not run.
QJsonObject runEventLoad(int total);
