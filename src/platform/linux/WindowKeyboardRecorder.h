#pragma once

#include "platform/KeyboardRecorder.h"

// The keys typed into this program's own windows, seen as Qt delivers them: for a session whose
// keyboards cannot be read. Keys typed into other programs are not seen.
class WindowKeyboardRecorder final : public KeyboardRecorder {
public:
    explicit WindowKeyboardRecorder(QObject* parent);
    ~WindowKeyboardRecorder() override;

    // Fails without a GUI application or without a window to type into.
    bool start(QString* error) override;
    void stop() override;
    bool isRecording() const override { return m_recording; }
    Reach reach() const override { return Reach::OwnWindows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_recording = false;
};
