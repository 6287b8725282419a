/*
 * Finds the client by scanning /proc for a numeric entry whose exe link is the canonical path of
 * the given program, reads that process's VmRSS through processStatusKiB, and sends it SIGKILL.
 */
#include "ClientProcess.h"

#include "ProcessStatus.h"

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
        // canonicalFilePath is empty for a missing file and symLinkTarget is empty for an
        // unreadable link, so an empty match is refused.
        if (!program.isEmpty() && program == wanted) {
            return pid;
        }
    }
    return 0;
}

qint64 residentKiB(pid_t pid) {
    return processStatusKiB(pid, "VmRSS:");
}

bool killHard(pid_t pid) {
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

}  // namespace ClientProcess
