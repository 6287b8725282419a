#include "platform/linux/X11GlobalShortcut.h"

#include "platform/linux/QtX11Connection.h"
#include "platform/linux/UnavailableGlobalShortcut.h"
#include "platform/linux/X11KeyboardMapping.h"
#include "platform/linux/X11Keysyms.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr quint16 kCoreModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK |
                                      XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                      XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

}  // namespace

X11GlobalShortcut::X11GlobalShortcut(xcb_connection_t* connection, quint32 rootWindow,
                                     QObject* parent)
    : GlobalShortcut(parent), m_connection(connection), m_root(rootWindow) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalShortcut::~X11GlobalShortcut() {
    // Once the application is gone, so is its X connection, and with it every grab it held.
    if (qtX11Connection() == m_connection) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        release();
    }
}

void X11GlobalShortcut::releaseAndRemember(const QKeySequence& sequence) {
    Q_ASSERT(QThread::currentThread() == thread());
    release();
    m_sequence = sequence;
}

bool X11GlobalShortcut::grabForDesktop(const QKeySequence& sequence) {
    releaseAndRemember(sequence);
    // A grab takes one combination; the chords of a longer sequence cannot be grabbed.
    if (sequence.count() != 1) {
        return false;
    }
    const QKeyCombination combination = sequence[0];
    const quint32 keysym = x11KeysymFor(combination.key(), combination.keyboardModifiers());
    const X11KeyboardMapping mapping(m_connection);
    const std::optional<X11KeyboardMapping::Key> key = mapping.keyFor(keysym);
    if (!key) {
        return false;
    }
    quint16 modifiers = x11ModifierMaskFor(combination.keyboardModifiers());
    // "Ctrl+!" is typed as Ctrl+Shift+1 on most layouts.
    if (key->level == 1 && !x11IsKeypadKeysym(keysym)) {
        modifiers |= XCB_MOD_MASK_SHIFT;
    }
    return grab(key->keycode, modifiers, mapping.modifierMaskFor(XK_Num_Lock));
}

bool X11GlobalShortcut::grab(quint8 keycode, quint16 modifiers, quint16 numLockMask) {
    const quint16 lockStates[] = {0, XCB_MOD_MASK_LOCK, numLockMask,
                                  static_cast<quint16>(XCB_MOD_MASK_LOCK | numLockMask)};
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 lockState : lockStates) {
        const auto state = static_cast<quint16>(modifiers | lockState);
        if (std::find(m_grabbedStates.begin(), m_grabbedStates.end(), state) !=
            m_grabbedStates.end()) {
            continue;  // without a Num Lock modifier two of the states coincide
        }
        m_grabbedStates.push_back(state);
        cookies.push_back(xcb_grab_key_checked(m_connection, false, m_root, state, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    m_keycode = keycode;
    bool grabbed = true;
    // BadAccess: another client holds the combination in one of the lock states.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            grabbed = false;
            std::free(error);
        }
    }
    if (!grabbed) {
        release();  // ungrabbing a state another client holds leaves that grab alone
        return false;
    }
    m_modifiers = modifiers;
    m_ignoredModifiers = static_cast<quint16>(XCB_MOD_MASK_LOCK | numLockMask);
    m_registered = true;
    return true;
}

void X11GlobalShortcut::release() {
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 state : m_grabbedStates) {
        cookies.push_back(xcb_ungrab_key_checked(m_connection, m_keycode, m_root, state));
    }
    // Waiting for the server's answer means the key is free for other programs on return.
    for (const xcb_void_cookie_t& cookie : cookies) {
        std::free(xcb_request_check(m_connection, cookie));
    }
    m_grabbedStates.clear();
    m_registered = false;
}

bool X11GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_registered || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const auto held = static_cast<quint16>(press->state & kCoreModifierBits & ~m_ignoredModifiers);
    if (press->event == m_root && press->detail == m_keycode && held == m_modifiers) {
        // Emitted from the event loop, not from inside Qt's X event handling, so a receiver may
        // open dialogs or delete this object.
        QMetaObject::invokeMethod(
            this, [this] { emit activated(); }, Qt::QueuedConnection);
    }
    // Other shortcuts of this program may watch the same key; Qt ignores root window events.
    return false;
}
