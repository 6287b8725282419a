#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

// Reads a decompressed payload in order: the version string, the file count, then the entries.
// Each read answers the stream's status (QDataStream::Ok on success).
class UpdatePayloadReader {
public:
    struct Entry {
        QString path;
        quint32 size = 0;
        QByteArray content;
    };

    explicit UpdatePayloadReader(const QByteArray& payload);

    QDataStream::Status readVersion(QString* version);
    QDataStream::Status readFileCount(quint32* count);
    QDataStream::Status readEntry(Entry* entry);

private:
    QByteArray payload_;
    QDataStream stream_;
};
