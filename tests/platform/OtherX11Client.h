#pragma once

#include <string>
#include <vector>

// A second client of the test's X server, standing for another program on the same desktop.
class OtherX11Client {
public:
    // Core modifier masks, as X reports them.
    enum Modifier : unsigned {
        Shift = 1u << 0,
        CapsLock = 1u << 1,
        Control = 1u << 2,
        Alt = 1u << 3,
        NumLock = 1u << 4,
    };

    struct PointerControl {
        int numerator = 0;
        int denominator = 0;
        int threshold = 0;
    };

    OtherX11Client();
    ~OtherX11Client();
    OtherX11Client(const OtherX11Client&) = delete;
    OtherX11Client& operator=(const OtherX11Client&) = delete;

    bool isConnected() const { return m_display != nullptr; }

    // Grabs the key producing keysymName (an X keysym name such as "k") with exactly these
    // modifiers on the root window; returns whether the server granted the grab.
    bool grabKey(const char* keysymName, unsigned modifiers);
    void ungrabKey(const char* keysymName, unsigned modifiers);
    // How many of the four Caps Lock / Num Lock states of the combination this client could grab
    // (and released again at once): 4 when nobody else holds any, 0 when another client holds all.
    int grabbableLockStates(const char* keysymName, unsigned modifiers);

    // The modifiers and locks in effect now.
    unsigned modifierState();

    // Maps a window of this client and gives it the keyboard focus, as a program the user types
    // into; whether it has the focus.
    bool takeKeyboardFocus();
    // The keysym names of the keys pressed in the focused window, in order, up to and including
    // the press of markerKeysymName; empty when the marker does not arrive within timeoutMs.
    std::vector<std::string> keysPressedUntil(const char* markerKeysymName, int timeoutMs);

    PointerControl pointerControl();
    // -1 for both restores the server's default.
    void setPointerAcceleration(int numerator, int denominator);

private:
    struct _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
};
