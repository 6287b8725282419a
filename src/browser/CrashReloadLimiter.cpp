/*
 * Keeps the times of allowed reloads, oldest first. Each call forgets those at least windowMs old,
 * then allows and records the crash only while fewer than maxReloads remain.
 */
#include "browser/CrashReloadLimiter.h"

#include <QDeadlineTimer>

CrashReloadLimiter::CrashReloadLimiter(int maxReloads, qint64 windowMs, Clock clock)
    : m_maxReloads(maxReloads), m_windowMs(windowMs), m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] { return QDeadlineTimer::current().deadline(); };
    }
}

bool CrashReloadLimiter::allowReload() {
    const qint64 now = m_clock();
    // With 3 reloads in 10000 ms: crashes at 0, 1000 and 2000 pass, 3000 is refused, and 10000
    // passes because 0 has aged out.
    while (!m_reloads.empty() && now - m_reloads.front() >= m_windowMs) {
        m_reloads.pop_front();
    }
    if (static_cast<int>(m_reloads.size()) >= m_maxReloads) {
        return false;
    }
    m_reloads.push_back(now);
    return true;
}
