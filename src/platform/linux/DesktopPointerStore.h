#pragma once

#include <memory>

// The desktop's own record of pointer settings, which its other programs and later sessions read.
// This base class stands for a desktop without one: it takes nothing.
class DesktopPointerStore {
public:
    virtual ~DesktopPointerStore() = default;

    // Each returns whether the desktop took the value.
    virtual bool setWheelScrollLines(int lines) { return false; }
    virtual bool setDoubleClickInterval(int milliseconds) { return false; }

    // The store of the desktop session the program runs in.
    static std::unique_ptr<DesktopPointerStore> forCurrentSession();
};
