/*
 * Runs one program as a child process that is stopped when the object is destroyed. Its error
 * output is forwarded to the test's own, while standard output stays in the QProcess buffer.
 */
#include "DesktopProgram.h"

DesktopProgram::DesktopProgram(const QString& program, const QStringList& arguments) {
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DesktopProgram::~DesktopProgram() {
    stop();
}

bool DesktopProgram::start() {
    m_process.start();
    return m_process.waitForStarted();
}

void DesktopProgram::stop() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    // Waits ten seconds after terminate; after kill it waits with QProcess's default limit.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
