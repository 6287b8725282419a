#pragma once

#include <QtGlobal>
#include <deque>
#include <functional>

// Decides whether a page whose renderer crashed is loaded again: at most a few times within a
// window of time, so a page that crashes as it loads cannot keep the program busy reloading it.
class CrashReloadLimiter {
public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back

    CrashReloadLimiter(int maxReloads, qint64 windowMs, Clock clock = {});

    // Records a crash; true when the page may be reloaded for it.
    bool allowReload();

private:
    const int m_maxReloads;
    const qint64 m_windowMs;
    Clock m_clock;
    std::deque<qint64> m_reloads;
};
