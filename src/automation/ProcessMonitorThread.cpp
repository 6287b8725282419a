/*
 * Owns the thread a ProcessMoniter runs on. The constructor builds the monitor, moves it to the
 * thread and starts the thread, whose started signal runs start(). The destructor raises m_ending,
 * ends the event loop and waits for the thread, and the finished signal then has the monitor
 * deleted on its own thread.
 */
#include "automation/ProcessMonitorThread.h"

#include "automation/ProcessMoniter.h"
#include "base/LogCategories.h"
#include "platform/ProcessList.h"

ProcessMonitorThread::ProcessMonitorThread(const QString& bindingsFile, Report report,
                                           std::chrono::milliseconds pollInterval,
                                           std::function<void(const QString& line)> log) {
    m_thread.setObjectName(QStringLiteral("ProcessMoniter"));
    auto reportUntilEnding = [this, report = std::move(report)](const QString& index,
                                                                bool running) {
        // The flag is checked on every report, so a poll still under way while the destructor ends
        // the thread calls nothing more.
        if (!m_ending.load(std::memory_order_acquire) && report) {
            report(index, running);
        }
    };
    auto* monitor = new ProcessMoniter(bindingsFile, ProcessList::create(),
                                       std::move(reportUntilEnding), pollInterval);
    monitor->setLog(std::move(log));
    monitor->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::started, monitor, &ProcessMoniter::start);
    // The monitor and its timer must die on their own thread; the thread deletes objects
    // scheduled for deletion as it finishes.
    QObject::connect(&m_thread, &QThread::finished, monitor, &QObject::deleteLater);
    m_thread.start();
    if (!m_thread.isRunning()) {
        qCWarning(lcAutomation) << "no thread for watching bound programs";
        // The monitor never reached a running loop, so it is deleted here instead.
        delete monitor;
    }
}

ProcessMonitorThread::~ProcessMonitorThread() {
    m_ending.store(true, std::memory_order_release);
    m_thread.quit();
    m_thread.wait();
}
