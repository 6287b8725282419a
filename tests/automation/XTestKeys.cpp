#include "XTestKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestKeys::XTestKeys() : m_display(XOpenDisplay(nullptr)) {}

XTestKeys::~XTestKeys() {
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

bool XTestKeys::isReady() const {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return m_display && XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
}

bool XTestKeys::press(const char* keysymName) {
    return send(keysymName, true);
}

bool XTestKeys::release(const char* keysymName) {
    return send(keysymName, false);
}

bool XTestKeys::tap(const char* keysymName) {
    return press(keysymName) && release(keysymName);
}

bool XTestKeys::send(const char* keysymName, bool pressed) {
    const KeySym keysym = XStringToKeysym(keysymName);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_display, keysym);
    if (keycode == 0) {
        return false;
    }
    if (!XTestFakeKeyEvent(m_display, keycode, pressed ? True : False, CurrentTime)) {
        return false;
    }
    return XFlush(m_display) != 0;
}
