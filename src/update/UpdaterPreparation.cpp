/*
 * Puts a client package's updater program into the program folder before the client quits.
 * prepareUpdater acts only when a client ready folder exists. copyReplacing writes the new file
 * through QSaveFile, so the old updater is replaced only by a complete, executable copy.
 */
#include "update/UpdaterPreparation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "update/UpdateFolders.h"

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Drops the whole client kind folder and returns with ready false and the message.
UpdaterPreparation failure(const QString& dataDir, const QString& message) {
    QDir(UpdateFolders::kindFolder(dataDir, UpdateFolders::clientKind())).removeRecursively();
    UpdaterPreparation result;
    result.message = message;
    return result;
}

bool copyReplacing(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // QSaveFile writes to a separate file and replaces target only on commit. On any early return
    // the uncommitted file is discarded and target keeps its old content.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size()) {
        *error = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
        out.cancelWriting();
        return false;
    }
    // Mode 0755: the owner may write, and everyone may read and run the file.
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther;
    // Set before commit, so the file put in place already carries these permissions.
    if (!out.setPermissions(executable)) {
        *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

}  // namespace

QString updaterProgramName() {
    return QStringLiteral("Updater");
}

UpdaterPreparation prepareUpdater(const QString& programDir, const QString& dataDir) {
    const QString ready = UpdateFolders::readyFolder(dataDir, UpdateFolders::clientKind());
    // Without an unpacked client update nothing is cleared and ready stays false.
    if (!QFileInfo(ready).isDir()) {
        UpdaterPreparation result;
        result.message = QStringLiteral("no client update is unpacked");
        return result;
    }
    const QString source = ready + QLatin1Char('/') + updaterProgramName();
    const QString target = withSlash(programDir) + updaterProgramName();
    UpdaterPreparation result;
    result.ready = true;
    // A package without its own updater is ready as it is, and the program folder's updater will
    // run.
    if (!QFileInfo::exists(source)) {
        return result;
    }
    // The updater then stays in the ready folder, where updaterCommand finds it and adds -elevate.
    if (!QFileInfo(programDir).isWritable()) {
        result.needsElevation = true;
        return result;
    }
    QString error;
    if (!copyReplacing(source, target, &error)) {
        return failure(dataDir, QStringLiteral("cannot put %1 in place: %2").arg(target, error));
    }
    // The ready copy must go, because updaterCommand would otherwise pick it over the one just put
    // in place.
    if (!QFile::remove(source)) {
        return failure(dataDir, QStringLiteral("cannot remove %1").arg(source));
    }
    return result;
}
