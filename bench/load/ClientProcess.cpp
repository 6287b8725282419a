#include "ClientProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

namespace ClientProcess {

pid_t find(const QString& executable) {
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        const QString program =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (!program.isEmpty() && program == wanted) {
            return pid;
        }
    }
    return 0;
}

qint64 residentKiB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

bool killHard(pid_t pid) {
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

}  // namespace ClientProcess
