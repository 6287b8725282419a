#include "platform/linux/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

// One argument of an Exec line, in double quotes, where ", `, $ and \ take a backslash.
QString quotedArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted + u'"';
}

// An Exec line as a key's value: % stands for itself doubled (single ones start field codes), and
// the string escapes apply on top of the quoting, so a quoted \" is written \\".
QString execValue(const QString& commandLine) {
    QString value;
    for (QChar c : commandLine) {
        switch (c.unicode()) {
            case u'%':
                value += QStringLiteral("%%");
                break;
            case u'\\':
                value += QStringLiteral("\\\\");
                break;
            case u'\n':
                value += QStringLiteral("\\n");
                break;
            case u'\t':
                value += QStringLiteral("\\t");
                break;
            case u'\r':
                value += QStringLiteral("\\r");
                break;
            default:
                value += c;
        }
    }
    return value;
}

bool removeEntry(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    QFile file(path);
    if (!file.remove()) {
        return fail(error, QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
    }
    return true;
}

}  // namespace

std::unique_ptr<AutostartEntry> AutostartEntry::create() {
    return std::make_unique<XdgAutostartEntry>();
}

QString XdgAutostartEntry::entryPath() const {
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/autostart/pravoni.desktop");
}

bool XdgAutostartEntry::isEnabled() const {
    return QFileInfo(entryPath()).isFile();
}

QString XdgAutostartEntry::entryText(const QString& executablePath) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Korvanite\n"
               "Exec=%1\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(quotedArgument(executablePath) + QStringLiteral(" -autostart")));
}

bool XdgAutostartEntry::setEnabled(bool enabled, const QString& executablePath, QString* error) {
    const QString path = entryPath();
    if (!enabled) {
        return removeEntry(path, error);
    }
    if (!QDir::isAbsolutePath(executablePath)) {
        return fail(error,
                    QStringLiteral("the program path is not absolute: \"%1\"").arg(executablePath));
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        return fail(error, QStringLiteral("cannot create the folder %1").arg(folder));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    const QByteArray text = entryText(executablePath).toUtf8();
    if (file.write(text) != text.size() || !file.commit()) {
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return true;
}
