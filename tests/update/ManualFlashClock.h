#pragma once

#include "update/FirmwareFlasher.h"

#include <QCoreApplication>
#include <QList>
#include <functional>

// A clock for the flashing on which no real time passes: it notes each wait it is asked for, runs
// the thread's pending events once, then calls the hook with the wait's number (1 for the first),
// so a test can change the world "while" the flasher waits.
class ManualFlashClock final : public FirmwareFlashClock {
public:
    void wait(int ms) override {
        m_waits.append(ms);
        QCoreApplication::processEvents();
        if (m_onWait) {
            m_onWait(static_cast<int>(m_waits.size()));
        }
    }

    QList<int> waits() const { return m_waits; }
    void setOnWait(std::function<void(int number)> onWait) { m_onWait = std::move(onWait); }

private:
    QList<int> m_waits;
    std::function<void(int number)> m_onWait;
};
