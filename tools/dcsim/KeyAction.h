#pragma once

#include <QByteArray>
#include <QString>
#include <array>

// What a key or button does, as a key map entry of a device description encodes it in two
// bytes: its own function, a keyboard key, a media key, a mouse button, the macro in a slot, or
// nothing.
struct KeyAction {
    enum class Kind { Own, Keyboard, Media, Button, Macro, Off };

    Kind kind = Kind::Own;
    int code = 0;  // keyboard usage, consumer usage, button number or macro slot (1..)

    // An unknown or out-of-range entry stands for the key's own function; a macro slot counts
    // from 1 up to macroSlots, the slots the device has.
    static KeyAction decode(unsigned char first, unsigned char second, int macroSlots = 0);
    // "key 0x04", "media 0xe9", "button 2", "macro 3", "off" or "own".
    QString text() const;
    bool operator==(const KeyAction& other) const {
        return kind == other.kind && code == other.code;
    }
};
