#pragma once

#include <Qt>
#include <QtGlobal>

// The X keysym of a Qt key; 0 when X has none for it or it is a modifier or lock key on its own.
// With Qt::KeypadModifier, digits and operators become the keypad's keysyms.
quint32 x11KeysymFor(Qt::Key key, Qt::KeyboardModifiers modifiers);

// The core modifier mask for Ctrl, Shift, Alt (Mod1) and Meta (Mod4); other Qt modifiers add none.
quint16 x11ModifierMaskFor(Qt::KeyboardModifiers modifiers);

// Whether a keysym belongs to the numeric keypad, whose second level Num Lock chooses, not Shift.
bool x11IsKeypadKeysym(quint32 keysym);
