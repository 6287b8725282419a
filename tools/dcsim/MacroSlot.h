#pragma once

#include "KeyAction.h"

#include <QByteArray>
#include <optional>
#include <vector>

// A macro as a slot holds it: a count byte, then four bytes per step. A key step is
// `01 scan extended 00` (down) or `02 scan extended 00` (up), scan a PC set-1 scan code and
// extended 1 for the keys behind the E0 prefix; a delay is `03 ms-low ms-high 00`.
namespace MacroSlot {

struct Step {
    enum class Kind { Press, Release, Delay };
    Kind kind = Kind::Press;
    int scan = 0;
    bool extended = false;
    int delayMs = 0;
};

// The steps of the slot; nothing when the count is above stepsPerSlot, the slot is too short
// for it or a step is of no known kind. An empty slot (count 0) holds no steps.
std::optional<std::vector<Step>> decode(const QByteArray& slot, int stepsPerSlot);

// What the key with the scan code sends: a keyboard usage, or a consumer usage for the media
// keys; nothing for a scan code without a key.
std::optional<KeyAction> actionOfScanCode(int scan, bool extended);

}  // namespace MacroSlot
