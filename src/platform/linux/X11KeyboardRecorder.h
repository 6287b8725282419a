#pragma once

#include "platform/KeyboardRecorder.h"

#include <QByteArray>
#include <vector>

class QSocketNotifier;
struct _XDisplay;

// Key events of the whole X display through the RECORD extension. The recording context is
// made on a control connection and its data arrives on a second connection of its own, read
// on this object's thread whenever the socket has data; the events are copies, so the programs
// that receive the keys see no difference.
class X11KeyboardRecorder final : public KeyboardRecorder {
public:
    // displayName as XOpenDisplay takes it; empty for $DISPLAY.
    X11KeyboardRecorder(const QByteArray& displayName, QObject* parent);
    ~X11KeyboardRecorder() override;

    bool start(QString* error) override;
    void stop() override;
    bool isRecording() const override { return m_data != nullptr; }

    // What the recording callback collects while Xlib processes the replies.
    struct Intercepted {
        struct Key {
            int x11Keycode;
            bool pressed;
        };
        std::vector<Key> keys;
        bool started = false;
    };

private:
    bool waitUntilStarted();
    void readReplies();

    QByteArray m_displayName;
    _XDisplay* m_control = nullptr;
    _XDisplay* m_data = nullptr;
    unsigned long m_context = 0;
    QSocketNotifier* m_notifier = nullptr;
    Intercepted m_intercepted;
    // Changes with every stop, so keys read before a stop are not reported after it.
    quint64 m_session = 0;
};
