#pragma once

#include <optional>

// A key as a PC keyboard names it in scan code set 1 and as a Windows low-level keyboard hook
// reports it: the code, and whether the key is one of the extended (E0-prefixed) keys.
struct ScanCode {
    unsigned code = 0;
    bool extended = false;

    friend bool operator==(const ScanCode& a, const ScanCode& b) {
        return a.code == b.code && a.extended == b.extended;
    }
    friend bool operator!=(const ScanCode& a, const ScanCode& b) { return !(a == b); }
};

// The scan code of the key with this Linux input code (KEY_A, KEY_RIGHTCTRL, ...); nothing for
// keys a PC keyboard does not have.
std::optional<ScanCode> scanCodeForLinuxKey(int linuxKeyCode);
