#pragma once

#include <memory>
#include <optional>

// The pointer settings the page may change. Each setter returns true only when the value was
// applied somewhere: the desktop, or at least this program's own widgets.
class MouseSettings {
public:
    virtual ~MouseSettings() = default;

    static std::unique_ptr<MouseSettings> create();

    // Pointer speed 1..20, where 10 is the desktop's default; other values change nothing.
    virtual bool setSpeed(int speed) = 0;
    // The current speed on the same scale; nullopt where the desktop offers no way to read it.
    virtual std::optional<int> speed() const = 0;
    // Lines scrolled per wheel notch, 0 or more. This program's own widgets cannot be told not to
    // scroll, so 0 is only applied where the desktop's store takes it.
    virtual bool setWheelScrollLines(int lines) = 0;
    // Longest pause between the clicks of a double click, more than 0.
    virtual bool setDoubleClickInterval(int milliseconds) = 0;
};
