#include "platform/ElevatedRun.h"

#include <QProcess>
#include <QStandardPaths>

int runElevated(const QString& program, const QStringList& arguments, QString* error) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        *error = QStringLiteral("pkexec is not installed");
        return -1;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(pkexec, QStringList{program} + arguments);
    if (!process.waitForStarted()) {
        *error = process.errorString();
        return -1;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        *error = QStringLiteral("%1 ended abnormally").arg(program);
        return -1;
    }
    return process.exitCode();
}
