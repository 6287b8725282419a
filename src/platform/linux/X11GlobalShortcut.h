#pragma once

#include "platform/GlobalShortcut.h"

#include <QAbstractNativeEventFilter>
#include <vector>

struct xcb_connection_t;

// A passive key grab on the root window through Qt's X connection, taken once for each state of
// Caps Lock and Num Lock so the key works whichever lock is on. The grabbed presses arrive among
// Qt's own X events and are picked out by a native event filter.
class X11GlobalShortcut final : public GlobalShortcut, private QAbstractNativeEventFilter {
public:
    X11GlobalShortcut(xcb_connection_t* connection, quint32 rootWindow, QObject* parent);
    ~X11GlobalShortcut() override;

    QKeySequence shortcut() const override { return m_sequence; }

private:
    bool grabForDesktop(const QKeySequence& sequence) override;
    void releaseAndRemember(const QKeySequence& sequence) override;
    bool holdsKey() const override { return m_registered; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool grab(quint8 keycode, quint16 modifiers, quint16 numLockMask);
    void release();

    xcb_connection_t* m_connection;
    quint32 m_root;
    QKeySequence m_sequence;
    bool m_registered = false;
    quint8 m_keycode = 0;
    quint16 m_modifiers = 0;
    quint16 m_ignoredModifiers = 0;
    std::vector<quint16> m_grabbedStates;
};
