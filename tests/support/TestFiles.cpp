/*
 * File helpers for tests, built on QFile, QDir and QDirIterator.
 */
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QFile file(path);
    // A short write counts as a failure, though the file is left truncated and holding part of the
    // bytes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode) {
    return writeFile(path, bytes) && QFile::setPermissions(path, mode);
}

QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    // Sorting makes the list independent of the order in which the directory is iterated.
    files.sort();
    return files;
}
