#pragma once

#include "automation/ProcessBindingsFile.h"
#include "platform/ProcessList.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

// Watches the programs bound to keyboard modes and reports each one that starts or stops
// running. Lives on a thread of its own: start() reads the bindings, then a timer in that
// thread's event loop polls the process list, so ending the loop ends the polling at once.
class ProcessMoniter : public QObject {
    Q_OBJECT
public:
    // A bound program started (running) or stopped, named by its mode index; called on the
    // monitor's thread.
    using Report = std::function<void(const QString& index, bool running)>;
    // Receives the program's log lines about changes, on the monitor's thread.
    using Log = std::function<void(const QString& line)>;

    ProcessMoniter(const QString& bindingsFile, std::unique_ptr<ProcessList> processes,
                   Report report, std::chrono::milliseconds pollInterval);
    ~ProcessMoniter() override;

    void setLog(Log log) { m_log = std::move(log); }

    // One look at the running processes, reporting each binding whose state changed since the
    // last one, in ascending path order. Called by the poll timer.
    void poll();

public slots:
    // Reads the bindings file, then polls every interval while there are bindings.
    void start();

private:
    void stopPolling(const QString& reason);

    const QString m_bindingsFile;
    const std::unique_ptr<ProcessList> m_processes;
    const Report m_report;
    Log m_log;
    QTimer m_pollTimer;
    ProcessBindings m_bindings;
    // Whether each bound program was running at the last poll; same keys as m_bindings.
    QMap<QString, bool> m_runningState;
    // The bound programs in the maps' order, and what the last poll found for each.
    QStringList m_programs;
    QList<bool> m_found;
};
