/*
 * Turns a minidump into a text report, saves it beside the dump as "<dump>.txt" and returns the
 * text. MinidumpReader parses the dump, crashReportText formats it together with the client
 * version read from the application directory, and QSaveFile writes the file.
 */
#include "CrashReportFile.h"

#include "crash/ClientVersion.h"
#include "crash/CrashReport.h"
#include "crash/MinidumpReader.h"

#include <QSaveFile>

QString writeCrashReport(const QString& dumpPath, const QString& applicationDir, QString* error) {
    QString reason;
    const std::optional<Minidump> dump = MinidumpReader::readFile(dumpPath, &reason);
    if (!dump) {
        *error = QStringLiteral("%1 is not a usable crash dump: %2").arg(dumpPath, reason);
        return QString();
    }
    const QString report = crashReportText(*dump, dumpPath, clientVersionIn(applicationDir));
    const QString reportPath = dumpPath + QStringLiteral(".txt");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write or commit leaves no half-written report behind.
    QSaveFile file(reportPath);
    const QByteArray bytes = report.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(reportPath, file.errorString());
        return QString();
    }
    return report;
}
