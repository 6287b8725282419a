/*
 * Looks up one numeric field in a process's status file under /proc, stopping at the first line
 * that starts with the key.
 */
#include "ProcessStatus.h"

#include <QFile>

qint64 processStatusKiB(qint64 pid, const char* key) {
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status")
                          : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            // For "VmRSS:   1234 kB" the text after the key trims to "1234 kB", and its first
            // field gives 1234.
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}
