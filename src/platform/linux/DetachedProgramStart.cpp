#include "platform/DetachedProgramStart.h"

#include <QProcess>
#include <QStandardPaths>

bool startDetachedProgram(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory, bool elevated, QString* error) {
    QProcess process;
    if (elevated) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty()) {
            if (error) {
                *error = QStringLiteral("pkexec is not installed");
            }
            return false;
        }
        process.setProgram(pkexec);
        process.setArguments(QStringList{program} + arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    if (!workingDirectory.isEmpty()) {
        process.setWorkingDirectory(workingDirectory);
    }
    if (!process.startDetached()) {
        if (error) {
            *error = process.errorString();
        }
        return false;
    }
    return true;
}
