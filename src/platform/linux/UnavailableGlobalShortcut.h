#pragma once

#include "platform/GlobalShortcut.h"

// The shortcut of a desktop without system-wide keys: it remembers the sequence and never
// registers it.
class UnavailableGlobalShortcut final : public GlobalShortcut {
public:
    explicit UnavailableGlobalShortcut(QObject* parent) : GlobalShortcut(parent) {}

    bool setShortcut(const QKeySequence& sequence) override {
        m_sequence = sequence;
        return false;
    }
    QKeySequence shortcut() const override { return m_sequence; }
    bool isRegistered() const override { return false; }

private:
    QKeySequence m_sequence;
};
