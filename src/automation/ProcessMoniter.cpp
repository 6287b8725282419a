/*
 * Polls the process list on a timer and turns each bound program's running state into change
 * reports. start() reads the bindings file, marks every bound program as not running and starts
 * the timer only when something is bound. Each poll() asks the ProcessList which of m_programs
 * run, compares the answer with m_runningState and, for each difference, logs it and calls the
 * report with that program's binding. A failed lookup stops the timer until start() runs again.
 */
#include "automation/ProcessMoniter.h"

#include "base/LogCategories.h"

ProcessMoniter::ProcessMoniter(const QString& bindingsFile, std::unique_ptr<ProcessList> processes,
                               Report report, std::chrono::milliseconds pollInterval)
    : m_bindingsFile(bindingsFile),
      m_processes(std::move(processes)),
      m_report(std::move(report)),
      m_pollTimer(this) {
    m_pollTimer.setInterval(pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &ProcessMoniter::poll);
}

ProcessMoniter::~ProcessMoniter() = default;

void ProcessMoniter::start() {
    m_pollTimer.stop();
    // Every program starts out as not running, so one that is already running when watching begins
    // is reported as started on the first poll.
    m_runningState.clear();
    QString error;
    if (!readProcessBindings(m_bindingsFile, &m_bindings, &error)) {
        // A missing or broken file binds nothing: nothing to watch, nothing for the page to hear.
        qCDebug(lcAutomation) << "no program bindings:" << error;
    }
    m_programs = m_bindings.keys();
    for (const QString& program : std::as_const(m_programs)) {
        m_runningState.insert(program, false);
    }
    if (!m_programs.isEmpty()) {
        m_pollTimer.start();
    }
}

void ProcessMoniter::poll() {
    QString error;
    if (!m_processes->findRunning(m_programs, &m_found, &error)) {
        stopPolling(error);
        return;
    }
    // Map order is ascending path order, so changes are reported in that order.
    qsizetype i = 0;
    for (auto state = m_runningState.begin(); state != m_runningState.end(); ++state, ++i) {
        // m_found follows m_programs, which holds the same keys in the same order as this map, so
        // the i-th answer belongs to the i-th map entry.
        const bool running = m_found.at(i);
        if (state.value() == running) {
            continue;
        }
        *state = running;
        const QString change =
            QStringLiteral("%1  become %2").arg(state.key()).arg(running ? 1 : 0);
        qCInfo(lcAutomation) << "current process status changed!";
        qCInfo(lcAutomation).noquote() << change;
        if (m_log) {
            m_log(QStringLiteral("current process status changed!"));
            m_log(change);
        }
        if (m_report) {
            m_report(m_bindings.value(state.key()), running);
        }
    }
}

void ProcessMoniter::stopPolling(const QString& reason) {
    m_pollTimer.stop();
    qCWarning(lcAutomation).noquote() << "stopped watching bound programs:" << reason;
}
