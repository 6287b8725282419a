/*
 * Copies every file under a source folder into a target folder in one of two ways. plan walks the
 * source breadth first and yields the target folders to make and the source-to-target pairs to
 * copy. installAtomically stages each copy beside its target, keeps hard-linked backups, renames
 * the copies into place and rolls everything back on the first failure; installInPlace copies
 * straight over each target, retrying and asking before it gives up.
 */
#include "update/FolderInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Mode for a file with no earlier version: read and write for the owner, read for group and
// others.
constexpr QFile::Permissions plainMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions executableBits =
    QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// The nine permission bits; masking with them drops the User flags that permissions() also
// reports.
constexpr QFile::Permissions fileModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Staged and backup files sit in the target's own folder, so the renames between them stay on one
// file system.
const QString stagedSuffix = QStringLiteral(".upd-new");
const QString backupSuffix = QStringLiteral(".upd-old");

fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// Targets are built by concatenation: "/opt/app" becomes "/opt/app/", which with "bin/tool" gives
// "/opt/app/bin/tool".
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// One file of an all-or-nothing installation and how far it got.
struct Entry {
    QString relative;
    QString source;
    QString target;
    bool existed = false;
    bool staged = false;
    bool backedUp = false;
    bool replaced = false;

    QString stagedPath() const { return target + stagedSuffix; }
    QString backupPath() const { return target + backupSuffix; }
};

// Undoes whatever the entries record, newest first, and removes the folders made for them.
void rollBack(QList<Entry>& entries, const QStringList& createdFolders) {
    std::error_code ignored;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->replaced) {
            // A replaced file gets its backup renamed back over it and a new file is removed; a
            // backup whose replacement never happened is only unlinked.
            if (it->existed) {
                fs::rename(toPath(it->backupPath()), toPath(it->target), ignored);
            } else {
                fs::remove(toPath(it->target), ignored);
            }
        } else if (it->backedUp) {
            fs::remove(toPath(it->backupPath()), ignored);
        }
        if (it->staged) {
            fs::remove(toPath(it->stagedPath()), ignored);
        }
    }
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it) {
        fs::remove(toPath(*it), ignored);  // removes only a folder left empty
    }
}

}  // namespace

// cleanPath drops a trailing slash, so plan's comparison and relativePath see one spelling of the
// source.
FolderInstaller::FolderInstaller(const QString& sourceFolder, const QString& targetFolder)
    : sourceFolder_(QDir::cleanPath(sourceFolder)), targetFolder_(withSlash(targetFolder)) {}

QString FolderInstaller::relativePath(const QString& source) const {
    return QDir(sourceFolder_).relativeFilePath(source);
}

bool FolderInstaller::plan(Plan* plan) const {
    QQueue<QString> folders;
    folders.enqueue(sourceFolder_);
    while (!folders.isEmpty()) {
        const QString folder = folders.dequeue();
        const QDir dir(folder);
        if (folder != sourceFolder_) {
            plan->folders.append(targetFolder_ + relativePath(folder) + QLatin1Char('/'));
        }
        // An unreadable folder ends the walk with a partial plan, which both installers treat as a
        // failure.
        if (!dir.isReadable()) {
            return false;
        }
        // Hidden and System also list dot files and special files; sorting by name keeps the order
        // the same on every run.
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                folders.enqueue(entry.filePath());
            } else {
                plan->files.append(
                    {entry.filePath(), targetFolder_ + relativePath(entry.filePath())});
            }
        }
    }
    return true;
}

FolderInstaller::Result FolderInstaller::installAtomically(const QStringList& executables) const {
    Result result;
    if (!QFileInfo(sourceFolder_).isDir()) {
        result.message = QStringLiteral("%1 does not exist").arg(sourceFolder_);
        return result;
    }
    Plan steps;
    if (!plan(&steps)) {
        result.message = QStringLiteral("cannot list %1; nothing was installed").arg(sourceFolder_);
        return result;
    }

    QList<Entry> entries;
    for (const auto& [source, target] : std::as_const(steps.files)) {
        Entry entry;
        entry.source = source;
        entry.target = target;
        entry.relative = relativePath(source);
        entries.append(entry);
    }
    QStringList createdFolders;
    // Rolls back, empties the installed list since nothing stays, and returns a copy of the
    // result.
    auto fail = [&](const QString& what, const QString& path) {
        rollBack(entries, createdFolders);
        result.files.clear();
        result.message = QStringLiteral("%1 %2; nothing was installed").arg(what, path);
        return result;
    };

    // Parents come before their subfolders in the plan.
    for (const QString& folder : std::as_const(steps.folders)) {
        // Folders already present are not recorded, so a rollback never removes one that existed
        // before.
        if (QFileInfo(folder).isDir()) {
            continue;
        }
        // mkdir is enough because each parent exists already or was made earlier in this loop.
        if (!QDir().mkdir(folder)) {
            return fail(QStringLiteral("cannot make the folder"), folder);
        }
        createdFolders.append(QDir::cleanPath(folder));
    }

    // Everything is written beside its target before the first file is replaced.
    for (Entry& entry : entries) {
        const QFileInfo existing(entry.target);
        entry.existed = existing.exists() || existing.isSymLink();
        // The "User" flags describe this process's access, not the file's mode.
        QFile::Permissions mode = entry.existed ? existing.permissions() & fileModeBits : plainMode;
        // Executables are named by relative path, such as "bin/tool".
        if (executables.contains(entry.relative)) {
            mode |= executableBits;
        }
        // QFile::copy does not overwrite, so a staged file left by an earlier run goes first.
        QFile::remove(entry.stagedPath());
        if (!QFile::copy(entry.source, entry.stagedPath())) {
            return fail(QStringLiteral("cannot write beside"), entry.target);
        }
        entry.staged = true;
        if (!QFile::setPermissions(entry.stagedPath(), mode)) {
            return fail(QStringLiteral("cannot set the mode for"), entry.target);
        }
    }

    for (Entry& entry : entries) {
        std::error_code error;
        if (entry.existed) {
            // A leftover backup would make create_hard_link fail; the error from remove does not
            // count because create_hard_link clears it on success.
            fs::remove(toPath(entry.backupPath()), error);
            // A hard link keeps the old file's bytes, mode and owner without a copy.
            fs::create_hard_link(toPath(entry.target), toPath(entry.backupPath()), error);
            if (error) {
                return fail(QStringLiteral("cannot keep a backup of"), entry.target);
            }
            entry.backedUp = true;
        }
        fs::rename(toPath(entry.stagedPath()), toPath(entry.target), error);
        if (error) {
            return fail(QStringLiteral("cannot replace"), entry.target);
        }
        // Cleared so a rollback does not remove the staged path, which is now the target.
        entry.staged = false;
        entry.replaced = true;
        result.files.append(entry.relative);
    }

    // Backups go only after every file is in place; failures here are ignored because the
    // installation stands.
    std::error_code ignored;
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.backedUp) {
            fs::remove(toPath(entry.backupPath()), ignored);
        }
    }
    result.installed = true;
    return result;
}

// No rollback here: on failure, files already copied stay in place and listed in result.files.
FolderInstaller::Result FolderInstaller::installInPlace(const RetryPrompt& askRetry,
                                                        int attemptsPerRound, int pauseMs) const {
    Result result;
    Plan steps;
    if (!plan(&steps)) {
        result.message = QStringLiteral("cannot list %1").arg(sourceFolder_);
        return result;
    }
    for (const QString& folder : std::as_const(steps.folders)) {
        if (!QDir().mkpath(folder)) {
            result.message = QStringLiteral("cannot make the folder %1").arg(folder);
            return result;
        }
    }
    for (const auto& [source, target] : std::as_const(steps.files)) {
        for (bool copied = false; !copied;) {
            // Each round makes up to attemptsPerRound tries with a pause after each failure: 3
            // attempts at 500 ms wait 1500 ms before the caller is asked.
            for (int attempt = 0; attempt < attemptsPerRound && !copied; ++attempt) {
                if (QFile::exists(target)) {
                    QFile::remove(target);
                }
                copied = QFile::copy(source, target);
                if (!copied && pauseMs > 0) {
                    QThread::msleep(static_cast<unsigned long>(pauseMs));
                }
            }
            // true starts another round; false or no callback ends the installation.
            if (!copied && (!askRetry || !askRetry(QDir::toNativeSeparators(target)))) {
                result.message = QStringLiteral("cannot write %1").arg(target);
                return result;
            }
        }
        result.files.append(relativePath(source));
    }
    result.installed = true;
    return result;
}
