/*
 * Sends synthetic key events through the XTEST extension on an X connection of its own, opened in
 * the constructor and closed in the destructor. isReady needs both the connection and the
 * extension; send reads the steady clock just before the request and flushes it, so the event
 * leaves at once.
 */
#include "KeyInjector.h"

#include "SteadyClock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

KeyInjector::KeyInjector() : m_display(XOpenDisplay(nullptr)) {}

KeyInjector::~KeyInjector() {
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

bool KeyInjector::isReady() const {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return m_display && XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
}

unsigned KeyInjector::keycode(const char* keysymName) const {
    const KeySym keysym = XStringToKeysym(keysymName);
    return keysym == NoSymbol ? 0 : XKeysymToKeycode(m_display, keysym);
}

qint64 KeyInjector::send(unsigned keycode, bool pressed) {
    const qint64 sentAt = steadyNanoseconds();
    if (!XTestFakeKeyEvent(m_display, keycode, pressed ? True : False, CurrentTime) ||
        !XFlush(m_display)) {
        return -1;
    }
    return sentAt;
}
