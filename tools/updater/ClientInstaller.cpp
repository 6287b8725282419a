/*
 * Installs every file from a ready folder into a program folder as one unit. install() lists the
 * files into Entry records sorted by relative path. It then makes three passes over the same list:
 * it stages a copy beside each target with its mode, swaps each staged copy in after hard-linking
 * the old file as a backup, and then deletes the backups. Each Entry's flags record how far its
 * file got. rollBack reads those flags, and the folders makeParents recorded, to undo a failed run
 * in reverse order.
 */
#include "ClientInstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Mode for files that did not exist before: owner read and write, group and others read only, with
// no execute bit.
constexpr QFile::Permissions plainMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions executableBits =
    QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// Exactly the nine owner, group and other bits, so a mode copied from an existing file drops the
// User flags.
constexpr QFile::Permissions fileModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Both suffixes are appended to the full target path, so the staged and backup files sit in the
// same folder as the target they belong to.
const QString stagedSuffix = QStringLiteral(".upd-new");
const QString backupSuffix = QStringLiteral(".upd-old");

// Converts through Qt's local file name encoding so std::filesystem sees the same bytes Qt uses
// for the path.
fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// Each flag is set only after its step succeeded, so rollBack undoes exactly the steps that
// happened for this file.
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
            if (it->existed) {
                // Renaming the backup link over the target restores the old file and removes the
                // backup name in one step.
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

// Makes the target's parent folders, remembering each one made, outermost first.
bool makeParents(const QString& target, QStringList* createdFolders) {
    QStringList missing;
    // Walks upward from the parent until an existing folder; for target P/a/b/f with only P
    // present, missing becomes [P/a, P/a/b], so the outer one is made first.
    for (QString folder = QFileInfo(target).path(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder)) {
            return false;
        }
        // Recorded right after each mkdir, so a failure on a deeper folder still leaves the ones
        // already made for rollBack to remove.
        createdFolders->append(folder);
    }
    return true;
}

}  // namespace

// Cleaned paths carry no trailing slash, so the target built in install() is
// programFolder/relative without a doubled separator.
ClientInstaller::ClientInstaller(const QString& readyFolder, const QString& programFolder)
    : readyFolder_(QDir::cleanPath(readyFolder)), programFolder_(QDir::cleanPath(programFolder)) {}

ClientInstaller::Result ClientInstaller::install() const {
    Result result;
    const QDir ready(readyFolder_);
    if (!ready.exists()) {
        result.message = QStringLiteral("%1 does not exist").arg(readyFolder_);
        return result;
    }

    QList<Entry> entries;
    // Hidden and system files are included; folders are not listed, since makeParents creates them
    // as needed.
    QDirIterator it(readyFolder_, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        Entry entry;
        entry.source = it.next();
        entry.relative = ready.relativeFilePath(entry.source);
        entry.target = programFolder_ + QLatin1Char('/') + entry.relative;
        entries.append(entry);
    }
    // Sorting fixes the install order, which is also the order of result.files.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.relative < b.relative; });

    QStringList createdFolders;
    // Every failure goes through here: it undoes all entries, clears the file list and returns the
    // result with installed still false.
    auto fail = [&](const Entry& entry, const QString& what) {
        rollBack(entries, createdFolders);
        result.files.clear();
        result.message = QStringLiteral("%1 %2; nothing was installed").arg(what, entry.target);
        return result;
    };

    // Everything is written beside its target before the first file is replaced.
    for (Entry& entry : entries) {
        const QFileInfo existing(entry.target);
        // isSymLink catches a dangling link, which exists() reports as absent but which still
        // occupies the target name.
        entry.existed = existing.exists() || existing.isSymLink();
        // The "User" flags describe this process's access, not the file's mode.
        QFile::Permissions mode = entry.existed ? existing.permissions() & fileModeBits : plainMode;
        // Only the top-level file named Updater gains execute bits, whether it is new or replaces
        // an old one.
        if (entry.relative == QLatin1String("Updater")) {
            mode |= executableBits;
        }
        if (!makeParents(entry.target, &createdFolders)) {
            return fail(entry, QStringLiteral("cannot make the folder of"));
        }
        // QFile::copy does not overwrite, so a staged file left behind by an earlier run is
        // removed first.
        QFile::remove(entry.stagedPath());
        if (!QFile::copy(entry.source, entry.stagedPath())) {
            return fail(entry, QStringLiteral("cannot write beside"));
        }
        // Marked before the mode is set, so a failed setPermissions still has its staged copy
        // removed by rollBack.
        entry.staged = true;
        if (!QFile::setPermissions(entry.stagedPath(), mode)) {
            return fail(entry, QStringLiteral("cannot set the mode for"));
        }
    }

    for (Entry& entry : entries) {
        std::error_code error;
        if (entry.existed) {
            // create_hard_link fails when the link name exists, so a stale backup is removed
            // first; any error from this removal is overwritten by the next call.
            fs::remove(toPath(entry.backupPath()), error);
            // A hard link keeps the old file's bytes, mode and owner without a copy.
            fs::create_hard_link(toPath(entry.target), toPath(entry.backupPath()), error);
            if (error) {
                return fail(entry, QStringLiteral("cannot keep a backup of"));
            }
            entry.backedUp = true;
        }
        // The rename replaces the target in place; staged is cleared because the staged path no
        // longer exists afterwards.
        fs::rename(toPath(entry.stagedPath()), toPath(entry.target), error);
        if (error) {
            return fail(entry, QStringLiteral("cannot replace"));
        }
        entry.staged = false;
        entry.replaced = true;
        result.files.append(entry.relative);
    }

    // Reached only once every target is replaced; errors while removing backups are ignored and do
    // not change the outcome.
    std::error_code ignored;
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.backedUp) {
            fs::remove(toPath(entry.backupPath()), ignored);
        }
    }
    result.installed = true;
    return result;
}
