#pragma once

#include "automation/ScanCodes.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>

class KeyboardRecorder;

// Turns the keystrokes typed anywhere on the desktop into the steps of a keyboard macro while
// recording is on: a key step for every press and release, and before each of them but the
// first press a delay step with the milliseconds since the previous step.
class MacroRecorder : public QObject {
    Q_OBJECT

public:
    // item receives the four strings of one "macroItem" event, on the GUI thread.
    using Item =
        std::function<void(const QString&, const QString&, const QString&, const QString&)>;
    // Milliseconds on a clock that never runs backwards.
    using Clock = std::function<qint64()>;

    MacroRecorder(KeyboardRecorder& keyboard, Item item, QObject* parent = nullptr);
    // Takes its time from clock instead of the system's monotonic clock.
    MacroRecorder(KeyboardRecorder& keyboard, Item item, Clock clock, QObject* parent = nullptr);

    // Starts afresh (also when already recording): the next press is the first step and delays
    // count from now. False (and a log line) when recording cannot start.
    bool startRecording();
    void stopRecording();
    bool isRecording() const;
    // Whether the recording sees the keys typed anywhere or only those typed into the client.
    bool seesWholeDesktop() const;

private:
    void record(int linuxKeyCode, bool pressed);
    void sendDelay(qint64 now);
    void sendKey(bool pressed, const ScanCode& key);

    KeyboardRecorder& m_keyboard;
    const Item m_item;
    const Clock m_clock;
    bool m_recording = false;
    bool m_firstKeyPending = false;
    qint64 m_lastEventTime = 0;
    // Keys whose press was recorded and whose release was not yet seen: scan code to extended
    // flag. Kept over stop and start, so a key held across a restart is taken for a repeat
    // until it is released.
    std::map<unsigned, bool> m_heldKeys;
};
