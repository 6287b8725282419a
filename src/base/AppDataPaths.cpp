/*
 * Decides where the client's files are read and where they are written. An AppDataPaths holds two
 * cleaned folders, and when they differ the user's data is kept apart: writes go to the data
 * folder, and reads prefer the user's copy over the installed file. forApplicationDir picks the
 * folders from the package marker and the folder's permissions. seedUserData and copyInstalledPage
 * fill the user's folder from the installed files and never replace a file the user already has.
 */
#include "base/AppDataPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kPageFolder = QStringLiteral("view");
const QString kPageFile = QStringLiteral("view/index.html");

QString withoutTrailingSlash(const QString& folder) {
    // cleanPath turns "/opt/app/" into "/opt/app", so the string comparison in keepsUserDataApart
    // is not thrown off by a trailing slash.
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

AppDataPaths::CopyResult copyFailure(const QString& error) {
    return {false, error};
}

// Copies source to target, making target's folder first; an existing target is left alone.
AppDataPaths::CopyResult copyIfMissing(const QString& source, const QString& target) {
    // An existing target counts as success, so seeding twice keeps the user's edits.
    if (QFileInfo::exists(target)) {
        return {};
    }
    const QString folder = QFileInfo(target).path();
    if (!QDir().mkpath(folder)) {
        return copyFailure(QStringLiteral("cannot create %1").arg(folder));
    }
    QFile file(source);
    if (!file.copy(target)) {
        return copyFailure(
            QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, file.errorString()));
    }
    // Installed files are read-only for their user; the copy is the user's to change.
    QFile copy(target);
    if (!copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner)) {
        return copyFailure(QStringLiteral("cannot make %1 writable").arg(target));
    }
    return {};
}

}  // namespace

AppDataPaths::AppDataPaths(const QString& applicationDir, const QString& userDataDir)
    : m_applicationDir(withoutTrailingSlash(applicationDir)),
      m_dataDir(userDataDir.isEmpty() ? m_applicationDir : withoutTrailingSlash(userDataDir)) {}

QString AppDataPaths::packageMarkerName() {
    return QStringLiteral("packaged");
}

bool AppDataPaths::belongsToPackage(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder + QLatin1Char('/') + packageMarkerName()).isFile();
}

AppDataPaths AppDataPaths::forApplicationDir(const QString& applicationDir) {
    // A build folder without the marker that this user may write keeps the data beside the
    // program; with the marker, or when the folder is read-only, the data goes to the user's
    // folder.
    if (!belongsToPackage(applicationDir) && folderIsWritable(applicationDir)) {
        return AppDataPaths(applicationDir, QString());
    }
    return AppDataPaths(applicationDir, userDataFolder());
}

QString AppDataPaths::userDataFolder() {
    // $XDG_DATA_HOME (or ~/.local/share) on Linux, the local application data folder elsewhere.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zelk");
}

bool AppDataPaths::folderIsWritable(const QString& folder) {
    // Qt asks the system (access() on Unix), which also answers "no" to the super-user on a
    // read-only file system or mount.
    const QFileInfo info(folder);
    // A folder must also be executable, meaning searchable, before files can be created in it.
    return !folder.isEmpty() && info.isWritable() && info.isExecutable();
}

QString AppDataPaths::writablePath(const QString& relativePath) const {
    return m_dataDir + QLatin1Char('/') + relativePath;
}

QString AppDataPaths::readablePath(const QString& relativePath) const {
    const QString userCopy = writablePath(relativePath);
    // When the data is not kept apart both paths are the same, so no existence check is needed.
    if (!keepsUserDataApart() || QFileInfo::exists(userCopy)) {
        return userCopy;
    }
    return m_applicationDir + QLatin1Char('/') + relativePath;
}

QString AppDataPaths::pageFolder() const {
    // The folder is resolved through view/index.html, so the user's view/ is chosen only once it
    // holds the page itself, not merely any file.
    return QFileInfo(readablePath(kPageFile)).path();
}

QStringList AppDataPaths::trustedFolders() const {
    QStringList folders{m_applicationDir};
    if (keepsUserDataApart()) {
        folders.append(writablePath(kPageFolder));
    }
    return folders;
}

AppDataPaths::CopyResult AppDataPaths::seedUserData(const QStringList& relativePaths) const {
    if (!keepsUserDataApart()) {
        return {};
    }
    // The user's page folder exists from the start, so it is trusted from the start even when
    // a page update fills it while the client runs.
    const QString pageFolder = writablePath(kPageFolder);
    if (!QDir().mkpath(pageFolder)) {
        return copyFailure(QStringLiteral("cannot create %1").arg(pageFolder));
    }
    for (const QString& relativePath : relativePaths) {
        const QString installed = m_applicationDir + QLatin1Char('/') + relativePath;
        // Files the installation lacks are skipped; the first copy that fails ends the loop, and
        // the copies made before it remain.
        if (!QFileInfo::exists(installed)) {
            continue;
        }
        const CopyResult result = copyIfMissing(installed, writablePath(relativePath));
        if (!result.ok) {
            return result;
        }
    }
    return {};
}

AppDataPaths::CopyResult AppDataPaths::copyInstalledPage() const {
    if (!keepsUserDataApart() || QFileInfo::exists(writablePath(kPageFile))) {
        return {};
    }
    const QDir installed(m_applicationDir + QLatin1Char('/') + kPageFolder);
    QDirIterator files(installed.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const CopyResult result = copyIfMissing(
            source,
            writablePath(kPageFolder + QLatin1Char('/') + installed.relativeFilePath(source)));
        if (!result.ok) {
            return result;
        }
    }
    return {};
}
