#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

// Runs one ProcessMoniter on a thread of its own for as long as it exists. A changed bindings
// file takes effect by replacing the whole object.
class ProcessMonitorThread {
public:
    using Report =
        std::function<void(const QString& index, bool running)>;  // called on the monitor's thread

    // Starts at once: the bindings are read on the new thread, the first poll comes one interval
    // later.
    static constexpr std::chrono::milliseconds kPollInterval{3000};
    // log receives the monitor's lines about changes, on the monitor's thread.
    ProcessMonitorThread(const QString& bindingsFile, Report report,
                         std::chrono::milliseconds pollInterval = kPollInterval,
                         std::function<void(const QString& line)> log = {});
    // Stops at once (no waiting out a poll interval) and joins; after it returns, report is never
    // called again.
    ~ProcessMonitorThread();

    ProcessMonitorThread(const ProcessMonitorThread&) = delete;
    ProcessMonitorThread& operator=(const ProcessMonitorThread&) = delete;

private:
    QThread m_thread;
    // Set before the thread is told to end, so that a poll under way reports nothing more.
    std::atomic_bool m_ending{false};
};
