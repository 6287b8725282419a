#pragma once

#include "SimWorld.h"

#include <QString>

// `dcsim key`: a physical key or button of a described device goes down, up, or both. The
// device looks the key up in its current key map (the active profile's) and sends the data
// report that gives (HeldKeys) through the registered data callback, as `dcsim data` does.
namespace KeyPresses {

enum class Motion { Press, Release, Tap };

// With the lock held. Empty on success, else why nothing was sent. device: a hardware id (normal
// or listed) or a DeviceID; key: a label of the layout or a usage (decimal or 0x hex).
QString run(SimWorld& world, const QString& device, const QString& key, Motion motion);

}  // namespace KeyPresses
