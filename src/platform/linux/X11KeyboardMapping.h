#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

struct xcb_connection_t;

// A snapshot of the X server's core keyboard mapping: which key codes produce which keysyms, and
// which keys the eight modifiers are bound to.
class X11KeyboardMapping {
public:
    // A key that produces a keysym, and the level of the key it was found on (0: unshifted).
    struct Key {
        quint8 keycode = 0;
        int level = 0;
    };

    explicit X11KeyboardMapping(xcb_connection_t* connection);

    // The key producing keysym, preferring first levels as the server's own lookup does.
    std::optional<Key> keyFor(quint32 keysym) const;
    // The modifier mask a key producing keysym sets (Num Lock: usually Mod2); 0 when none does.
    quint16 modifierMaskFor(quint32 keysym) const;

private:
    quint8 m_minKeycode = 0;
    int m_keysymsPerKeycode = 0;
    std::vector<quint32> m_keysyms;
    int m_keycodesPerModifier = 0;
    std::vector<quint8> m_modifierKeycodes;
};
