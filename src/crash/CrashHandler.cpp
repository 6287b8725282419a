/*
 * Qt-facing wrappers around the crash back end: paths are converted to the local 8-bit file
 * encoding the back end takes, the reporter's location is resolved, and the back end's error text
 * is passed on as Qt warnings.
 */
#include "CrashHandler.h"

#include "CrashHandlerBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtGlobal>

bool installCrashHandler(const QString& dumpDirectory) {
    const char* error = nullptr;
    if (!crashbackend::install(QFile::encodeName(dumpDirectory).constData(), &error)) {
        qWarning("BreakpadQt: installCrashHandler: %s: %s", qPrintable(dumpDirectory), error);
        return false;
    }
    return true;
}

QString reporterPathFor(const QString& name, const QString& applicationDir) {
    // A relative name that exists from the current directory is kept; e.g. "reporter" with
    // applicationDir "/opt/app" and no such entry here gives "/opt/app/reporter".
    if (QDir::isAbsolutePath(name) || QDir().exists(name)) {
        return name;
    }
    return QDir::cleanPath(applicationDir + QLatin1Char('/') + name);
}

bool setReporter(const QString& name) {
    const QString path = reporterPathFor(name, QCoreApplication::applicationDirPath());
    qDebug("BreakpadQt: setReporter: %s -> %s", qPrintable(name), qPrintable(path));
    const char* error = nullptr;
    if (!crashbackend::setReporterPath(QFile::encodeName(path).constData(), &error)) {
        qWarning("BreakpadQt: setReporter: %s: %s", qPrintable(path), error);
        return false;
    }
    return true;
}

QByteArray crashReporterPath() {
    return QByteArray(crashbackend::reporterPath());
}
