#pragma once

#include <QJsonObject>

// Page queries through the bridge, many in flight from the top document and from a same-folder
// frame at once: each answered exactly once, in the frame that asked, with its own answer; and
// the client's resident memory before and after. {"pass": bool, ...}; {"error"} when it could
// not run.
QJsonObject runQueryLoad(int total, int inFlight);
