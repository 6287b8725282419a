#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Every execute permission bit.
constexpr QFile::Permissions executableBits =
    QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// A file's bytes, or "<unreadable>" when it cannot be read (so a comparison shows why it failed).
QByteArray readFile(const QString& path);

// Replaces the file's content with the bytes, making its folders first; false when it cannot be
// written in full.
bool writeFile(const QString& path, const QByteArray& bytes);
// The same, then gives the file these permissions.
bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode);

// The files below folder, hidden ones included, as sorted paths relative to it.
QStringList filesBelow(const QString& folder);
