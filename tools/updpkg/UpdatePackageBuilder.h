#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds update package files in the layout the client's unpacker reads.
class UpdatePackageBuilder {
public:
    struct Entry {
        QString path;  // "/"-separated, its first component the package's root name
        QByteArray content;
    };

    // The decompressed payload: version, file count, then each entry's path, size and content.
    static QByteArray payload(const QString& version, const QList<Entry>& entries);

    // Compresses the payload and frames it: free header, SHA-1, properties, size, stream.
    static bool package(const QByteArray& payload, QByteArray* package, QString* error);

    // Rewrites the SHA-1 after the bytes from the properties on were changed.
    static void rehash(QByteArray* package);

    // Every file below folder, sorted, with paths rooted at the folder's own name.
    static bool entriesFromFolder(const QString& folder, QList<Entry>* entries, QString* error);
};
