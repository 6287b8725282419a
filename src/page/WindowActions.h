#pragma once

#include "browser/MoveCommand.h"

// What the page's window commands do to the window that shows the page.
class WindowActions {
public:
    virtual ~WindowActions() = default;

    // Fills the window's screen, remembering the geometry it had.
    virtual void maximise() = 0;
    // Back to the geometry remembered by the last maximise.
    virtual void restore() = 0;
    // Moves the window by the offsets and gives it the new size; false when the window system
    // does not let a program place its windows (Wayland), where only the size is applied.
    virtual bool move(const MoveCommand& command) = 0;
    // Minimises the window, or restores it when it is minimised.
    virtual void toggleMinimised() = 0;
    // Lets the window system move the window with the pointer; false when it cannot.
    virtual bool startDrag() = 0;
};
