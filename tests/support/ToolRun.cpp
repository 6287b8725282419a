/*
 * Runs external programs synchronously through QProcess and reports what they did as a ToolResult;
 * the overload without an environment passes the system environment.
 */
#include "ToolRun.h"

#include <QProcess>

ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    return runTool(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
}

ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment, int timeoutMs) {
    ToolResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // timeoutMs applies to the start and again to the end, so a run can take up to twice it;
    // exitCode stays -1 on either early return.
    if (!process.waitForStarted(timeoutMs)) {
        result.err = program + QStringLiteral(" did not run: ") + process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits, with QProcess's default limit, for the killed process to end.
        process.waitForFinished();
        result.err = program + QStringLiteral(" did not end in time");
        return result;
    }
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    // QProcess's exit code has no meaning after a crash, so a crash is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

ToolResult xdotool(const QStringList& arguments, int timeoutMs) {
    return runTool(QStringLiteral("xdotool"), arguments, timeoutMs);
}

QString describe(const ToolResult& result) {
    return QStringLiteral("exit %1, out \"%2\", err \"%3\"")
        .arg(result.exitCode)
        .arg(result.out.trimmed(), result.err.trimmed());
}

void stopProcess(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}
