#pragma once

#include "platform/GlobalShortcut.h"

// The shortcut of a desktop without system-wide keys: it remembers the sequence and never
// registers it.
class UnavailableGlobalShortcut final : public GlobalShortcut {
public:
    explicit UnavailableGlobalShortcut(QObject* parent) : GlobalShortcut(parent) {}

    QKeySequence shortcut() const override { return m_sequence; }

private:
    bool grabForDesktop(const QKeySequence& sequence) override {
        m_sequence = sequence;
        return false;
    }
    void releaseAndRemember(const QKeySequence& sequence) override { m_sequence = sequence; }
    bool holdsKey() const override { return false; }

    QKeySequence m_sequence;
};
