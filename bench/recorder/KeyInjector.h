#pragma once

#include <QtGlobal>

// Fake key events through XTEST on a connection of the benchmark's own, as a program typing on
// the desktop would make them.
class KeyInjector {
public:
    KeyInjector();
    ~KeyInjector();
    KeyInjector(const KeyInjector&) = delete;
    KeyInjector& operator=(const KeyInjector&) = delete;

    bool isReady() const;
    // The X key code of a keysym name ("a"); 0 when the keymap has no such key.
    unsigned keycode(const char* keysymName) const;
    // Hands one press or release to the X server; returns the steady-clock time (ns) taken just
    // before, or -1 when it could not be sent.
    qint64 send(unsigned keycode, bool pressed);

private:
    struct _XDisplay* m_display = nullptr;
};
