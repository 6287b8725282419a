/*
 * Turns a folder of files into an update package. entriesFromFolder gathers sorted entries,
 * payload serialises them with QDataStream, and package compresses the result and places it after
 * a zeroed header, then fills in the hash. Signing is a separate step done on the finished
 * package.
 */
#include "UpdatePackageBuilder.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>

#include "LzmaRawEncoder.h"
#include "update/UpdatePackageFormat.h"
#include "update/UpdatePackageReader.h"

using namespace UpdatePackageFormat;

QByteArray UpdatePackageBuilder::payload(const QString& version, const QList<Entry>& entries) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding of QString and QByteArray the same regardless of
    // the Qt used to build the package.
    stream.setVersion(kStreamVersion);
    stream << version << quint32(entries.size());
    for (const Entry& entry : entries) {
        // The explicit size is followed by QDataStream's own length-prefixed encoding of the
        // bytes.
        stream << entry.path << quint32(entry.content.size()) << entry.content;
    }
    return bytes;
}

bool UpdatePackageBuilder::package(const QByteArray& payload, QByteArray* package, QString* error) {
    // Checked before compressing, since the uncompressed size is stored in a 32-bit field.
    if (payload.size() > kMaxPayloadSize) {
        *error = QStringLiteral("payload of %1 bytes exceeds the limit of %2")
                     .arg(payload.size())
                     .arg(kMaxPayloadSize);
        return false;
    }
    const LzmaRawEncoder::Result encoded = LzmaRawEncoder::encode(payload);
    if (!encoded.ok) {
        *error = encoded.error;
        return false;
    }
    // Zeroes everything before the properties: rehash fills in the hash, and the signature slot is
    // left for PackageSigner.
    QByteArray bytes(kPropertiesOffset, '\0');
    bytes += encoded.properties;
    char size[4];
    // The uncompressed size in little-endian order; for example, 300000 bytes is written as E0 93
    // 04 00.
    qToLittleEndian<qint32>(qint32(payload.size()), size);
    bytes.append(size, sizeof size);
    bytes += encoded.stream;
    rehash(&bytes);
    *package = bytes;
    return true;
}

void UpdatePackageBuilder::rehash(QByteArray* package) {
    package->replace(kHashOffset, kHashSize, UpdatePackageReader::computeHash(*package));
}

bool UpdatePackageBuilder::entriesFromFolder(const QString& folder, QList<Entry>* entries,
                                             QString* error) {
    const QDir root(folder);
    if (!root.exists()) {
        *error = QStringLiteral("no folder %1").arg(folder);
        return false;
    }
    // Taken from the absolute path, so a folder given as "." or with a trailing slash still yields
    // its real name; for example, folder build/client gives paths like client/bin/tool.
    const QString rootName = QFileInfo(root.absolutePath()).fileName();
    QStringList files;
    QDirIterator it(root.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << root.relativeFilePath(it.next());
    }
    // Sorting makes the entry order, and so the package bytes, independent of the directory
    // listing order.
    std::sort(files.begin(), files.end());
    for (const QString& relative : files) {
        QFile file(root.filePath(relative));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        const QByteArray content = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        entries->append({rootName + QLatin1Char('/') + relative, content});
    }
    return true;
}
