/*
 * Acts as a second, independent X11 client on the default display, so tests can check what another
 * program sees. It tries key grabs on the root window, creates and focuses a window of its own to
 * collect key presses, and reads or changes the server's pointer acceleration. The constructor
 * opens the display; the destructor destroys the window, if one was made, and closes the display.
 * Grab attempts learn of protocol errors by syncing around a temporary error handler, because Xlib
 * reports those errors after the request has returned. keysPressedUntil reads the key presses this
 * connection receives, such as those sent to the window that takeKeyboardFocus creates.
 */
#include "OtherX11Client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>
#include <chrono>
#include <initializer_list>

namespace {

// Xlib reports protocol errors only to a process-wide handler.
bool g_errorSeen = false;

// Only sets the flag; returning normally means the error does not end the process.
int recordError(Display*, XErrorEvent*) {
    g_errorSeen = true;
    return 0;
}

}  // namespace

// The display comes from DISPLAY and may be null; only the destructor checks for that.
OtherX11Client::OtherX11Client() : m_display(XOpenDisplay(nullptr)) {}

OtherX11Client::~OtherX11Client() {
    if (m_display) {
        if (m_window != 0) {
            XDestroyWindow(m_display, m_window);
        }
        XCloseDisplay(m_display);
    }
}

// The first XSync takes any earlier errors out of the way so the flag reflects this grab alone.
// The second one makes the server's answer, such as BadAccess when another client holds the grab,
// reach the handler before the previous handler is put back.
bool OtherX11Client::grabKey(const char* keysymName, unsigned modifiers) {
    const KeyCode keycode = XKeysymToKeycode(m_display, XStringToKeysym(keysymName));
    // An unknown keysym name, or one with no key on this keyboard, gives keycode 0, which cannot
    // be grabbed.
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

// Tries the modifiers with each of the four Caps and Num Lock combinations and returns how many
// could be grabbed, from 0 to 4. Each grab that succeeds is released at once, so the test leaves
// no grab behind. If another client holds the combination with and without Caps Lock only, the
// result is 2.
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

// The mask holds the state of both the modifier keys and the pointer buttons.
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

namespace {

// Waits up to the deadline for the next event of display; whether one came.
bool nextEvent(Display* display, std::chrono::steady_clock::time_point deadline, XEvent* event) {
    // XPending also sends any buffered requests. select then sleeps on the connection's socket for
    // the time left and wakes up early when data arrives; the loop checks again because data
    // arriving does not always mean a whole event. For example, 2.5 s left gives a timeval of {2,
    // 500000}.
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        timeval timeout{static_cast<time_t>(left.count() / 1000000),
                        static_cast<suseconds_t>(left.count() % 1000000)};
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &timeout);
    }
    XNextEvent(display, event);
    return true;
}

constexpr int kMapTimeoutMs = 10000;

}  // namespace

// The window is created and mapped only on the first call; later calls just try to focus it again.
// Events other than MapNotify that arrive while waiting are read and discarded.
bool OtherX11Client::takeKeyboardFocus() {
    if (m_window == 0) {
        m_window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        // The focus can only be given to a window that is viewable.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kMapTimeoutMs);
        XEvent event;
        do {
            if (!nextEvent(m_display, deadline, &event)) {
                return false;
            }
        } while (event.type != MapNotify);
    }
    XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
    // Syncing makes sure the server has handled the focus change before it is read back.
    XSync(m_display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == m_window;
}

// Each press is named from column 0 of its keysym, so Shift and other modifiers do not change the
// name. Up to and including the marker, the result is, for example, {"a", "b", marker}. A timeout
// returns an empty list even if other keys did arrive.
std::vector<std::string> OtherX11Client::keysPressedUntil(const char* markerKeysymName,
                                                          int timeoutMs) {
    const KeySym marker = XStringToKeysym(markerKeysymName);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> keys;
    XEvent event;
    while (nextEvent(m_display, deadline, &event)) {
        if (event.type != KeyPress) {
            continue;
        }
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(keysym);
        keys.emplace_back(name ? name : "?");
        if (keysym == marker) {
            return keys;
        }
    }
    return {};
}

OtherX11Client::PointerControl OtherX11Client::pointerControl() {
    PointerControl control;
    XGetPointerControl(m_display, &control.numerator, &control.denominator, &control.threshold);
    return control;
}

// Only the acceleration fraction changes, for example 3/2 for 1.5 times; the threshold is left as
// it is.
void OtherX11Client::setPointerAcceleration(int numerator, int denominator) {
    XChangePointerControl(m_display, True, False, numerator, denominator, 0);
    XSync(m_display, False);
}
