#pragma once

#include <QString>

// The page's window commands, recognised by their text before any parsing: "moveWindow" with its
// numbers, and the exact requests {"funcname":"minisizeWindow"}, {"funcname":"maxsizeWindow"},
// {"funcname":"restoreWindow"} and {"funcname":"dragWindow"} (byte for byte, no spaces). Every
// other request is a page command.
enum class WindowCommand { None, Move, Minimise, Maximise, Restore, Drag };

WindowCommand recogniseWindowCommand(const QString& request);
