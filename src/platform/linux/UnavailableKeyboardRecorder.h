#pragma once

#include "platform/KeyboardRecorder.h"

#include <utility>

// The recorder of a session whose keystrokes cannot be watched: start() always fails, with why.
class UnavailableKeyboardRecorder final : public KeyboardRecorder {
public:
    UnavailableKeyboardRecorder(QString reason, QObject* parent)
        : KeyboardRecorder(parent), m_reason(std::move(reason)) {}

    bool start(QString* error) override {
        if (error) {
            *error = m_reason;
        }
        return false;
    }
    void stop() override {}
    bool isRecording() const override { return false; }

private:
    QString m_reason;
};
