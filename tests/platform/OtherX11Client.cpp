#include "OtherX11Client.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace {

// Xlib reports protocol errors only to a process-wide handler.
bool g_errorSeen = false;

int recordError(Display*, XErrorEvent*) {
    g_errorSeen = true;
    return 0;
}

}  // namespace

OtherX11Client::OtherX11Client() : m_display(XOpenDisplay(nullptr)) {}

OtherX11Client::~OtherX11Client() {
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

bool OtherX11Client::grabKey(const char* keysymName, unsigned modifiers) {
    const KeyCode keycode = XKeysymToKeycode(m_display, XStringToKeysym(keysymName));
    if (keycode == 0) {
        return false;
    }
    XSync(m_display, False);
    g_errorSeen = false;
    XErrorHandler previous = XSetErrorHandler(recordError);
    XGrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return !g_errorSeen;
}

void OtherX11Client::ungrabKey(const char* keysymName, unsigned modifiers) {
    const KeyCode keycode = XKeysymToKeycode(m_display, XStringToKeysym(keysymName));
    XUngrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display));
    XSync(m_display, False);
}

int OtherX11Client::grabbableLockStates(const char* keysymName, unsigned modifiers) {
    int grabbable = 0;
    for (unsigned locks :
         {0u, unsigned(CapsLock), unsigned(NumLock), unsigned(CapsLock | NumLock)}) {
        if (grabKey(keysymName, modifiers | locks)) {
            ++grabbable;
            ungrabKey(keysymName, modifiers | locks);
        }
    }
    return grabbable;
}

unsigned OtherX11Client::modifierState() {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    return mask;
}

OtherX11Client::PointerControl OtherX11Client::pointerControl() {
    PointerControl control;
    XGetPointerControl(m_display, &control.numerator, &control.denominator, &control.threshold);
    return control;
}

void OtherX11Client::setPointerAcceleration(int numerator, int denominator) {
    XChangePointerControl(m_display, True, False, numerator, denominator, 0);
    XSync(m_display, False);
}
