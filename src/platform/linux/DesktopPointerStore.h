#pragma once

#include <memory>
#include <optional>

// The desktop's own record of pointer settings, which its other programs and later sessions read.
// This base class stands for a desktop without one: it takes nothing.
class DesktopPointerStore {
public:
    virtual ~DesktopPointerStore() = default;

    // Each returns whether the desktop took the value.
    virtual bool setWheelScrollLines(int lines) { return false; }
    virtual bool setDoubleClickInterval(int milliseconds) { return false; }
    // Pointer acceleration from -1 (slowest) through 0 (the desktop's default) to 1 (fastest).
    virtual bool setPointerAcceleration(double acceleration) { return false; }
    virtual std::optional<double> pointerAcceleration() const { return std::nullopt; }

    // GNOME's mouse settings (GSettings); null where their schema is not installed or the
    // program was built without GIO.
    static std::unique_ptr<DesktopPointerStore> gnome();
};
