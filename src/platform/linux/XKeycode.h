#pragma once

// X servers with the evdev keymap (Xorg, Xvfb, Xwayland) and Qt's native scan codes on X11 and
// Wayland number each key as its Linux input code plus 8.
constexpr int kXKeycodeOffset = 8;

// The Linux input code (KEY_A, ...) of an X key code; 0 or less for a code no key has.
constexpr int linuxKeyCodeOfXKeycode(int xKeycode) {
    return xKeycode - kXKeycodeOffset;
}
