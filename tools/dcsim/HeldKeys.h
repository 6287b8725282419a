#pragma once

#include "KeyAction.h"

#include <array>
#include <optional>
#include <vector>

// The keys of one device held down, each with the action it had when it was pressed, and the
// 8-byte data report the device sends when that changes. Byte 1 tells the reports apart:
//   00  keyboard (boot layout): modifier bits, 00, up to six usages in the order pressed
//   0c  media: 00 0c, the consumer usage held last (00 when none), zeros
//   09  mouse buttons: 00 09, a bit per held button (bit 0 = button 1), zeros
class HeldKeys {
public:
    using Report = std::array<unsigned char, 8>;

    // The report after the key went down; nothing when it was already down or does nothing.
    std::optional<Report> press(int key, const KeyAction& action);
    // The report after the key came up; nothing when it was not down.
    std::optional<Report> release(int key);

private:
    Report report(KeyAction::Kind kind) const;

    std::vector<std::pair<int, KeyAction>> m_held;  // in the order pressed
};
