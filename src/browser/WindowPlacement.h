#pragma once

#include "browser/MoveCommand.h"

class QWidget;

// The page's own window controls act on the top-level window that hosts it.
namespace WindowPlacement {

// Moves the window by the offsets and gives it the new outer size. A minimised or maximised
// window is restored first, at its current top-left corner, with the new size.
void move(QWidget* window, const MoveCommand& command);

// Minimises the window without activating it, or restores it when it is minimised.
void toggleMinimised(QWidget* window);

// Hands the window to the window system, which moves it with the pointer until the left button
// is released (QWindow::startSystemMove). False, and nothing happens, when the button is no longer
// down or the window system cannot move windows for their programs (an X server without a window
// manager that supports _NET_WM_MOVERESIZE).
bool startSystemMove(QWidget* window);

}  // namespace WindowPlacement
