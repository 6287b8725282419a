#pragma once

#include <QByteArray>
#include <QString>

// A file's bytes, or "<unreadable>" when it cannot be read (so a comparison shows why it failed).
QByteArray readFile(const QString& path);

// Replaces the file's content with the bytes; false when it cannot be written in full.
bool writeFile(const QString& path, const QByteArray& bytes);
