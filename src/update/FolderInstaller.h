#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Installs the files of an unpacked update folder into a target folder: the same relative paths,
// folders made as needed, files in breadth-first order and by name within a folder.
class FolderInstaller {
public:
    // The folders to create (with a trailing "/") and the (source, target) files to copy.
    struct Plan {
        QStringList folders;
        QList<QPair<QString, QString>> files;
    };

    struct Result {
        bool installed = false;
        QString message;
        // Paths relative to the target folder, in the order they were installed.
        QStringList files;
    };

    // Asked with the target path after a file could not be written in a whole round of attempts;
    // true starts another round, false gives the installation up.
    using RetryPrompt = std::function<bool(const QString& targetPath)>;

    FolderInstaller(const QString& sourceFolder, const QString& targetFolder);

    // False when a folder of the source cannot be listed.
    bool plan(Plan* plan) const;

    // All or nothing, for a program that is not running: every file is first written beside its
    // target, then renamed over it with the old file kept as a hard-linked backup; when any step
    // fails, every file already replaced is put back and every new file and folder removed.
    // The source carries no file modes: a replaced file keeps the mode of the file it replaces,
    // the files named in executables (relative paths) are made executable, and other new files
    // are installed without the executable bit.
    Result installAtomically(const QStringList& executables) const;

    // File by file, for files in use by the running program: each file is copied over its target;
    // one that cannot be written is tried attemptsPerRound times, pauseMs apart, and then
    // askRetry decides. Files copied before a failure stay.
    Result installInPlace(const RetryPrompt& askRetry, int attemptsPerRound, int pauseMs) const;

private:
    QString relativePath(const QString& source) const;

    QString sourceFolder_;
    QString targetFolder_;  // with a trailing "/"
};
