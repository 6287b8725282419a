#pragma once

#include "browser/MoveCommand.h"

class QWidget;

// The page's own window controls act on the top-level window that hosts it.
namespace WindowPlacement {

// True where a program may place its own windows; false on Wayland, where the compositor alone
// decides where a window goes and ignores any position a program asks for.
bool canPlaceWindows();

// Moves the window by the offsets and gives it the new outer size. A minimised or maximised
// window is restored first, at its current top-left corner, with the new size.
void move(QWidget* window, const MoveCommand& command);

// Gives the window the new outer size and leaves its position to the window system. A minimised
// or maximised window is restored first.
void resize(QWidget* window, int width, int height);

// Minimises the window without activating it, or restores it when it is minimised.
void toggleMinimised(QWidget* window);

// Hands the window to the window system, which moves it with the pointer until the left button
// is released (QWindow::startSystemMove). False, and nothing happens, when the button is no longer
// down or the window system cannot move windows for their programs (an X server without a window
// manager that supports _NET_WM_MOVERESIZE, a Wayland compositor without a pointer). On Wayland the
// compositor takes the move only with the serial of the press that is still down, which Qt
// passes on as long as no other input came in between.
bool startSystemMove(QWidget* window);

}  // namespace WindowPlacement
