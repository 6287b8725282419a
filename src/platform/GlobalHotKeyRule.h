#pragma once

#include <QKeySequence>

// Whether a key sequence may be taken for the whole desktop. A desktop-wide grab swallows the key
// in every program, so a key that types (a letter, a digit, Space, Enter, an arrow, with or
// without Shift) is never allowed. Allowed: one chord holding Ctrl, Alt or Meta (Super), or a key
// that types nothing on its own: F1-F35, Pause, Print and the multimedia and launch keys (volume,
// play, next, mail, ...). Whether the keyboard has the key, or another program holds it, is for
// the shortcut itself to find out.
bool isGlobalHotKeyAllowed(const QKeySequence& sequence);
