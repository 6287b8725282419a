/*
 * Wraps a QDataStream, fixed to stream version 14, around its own copy of the payload and reads
 * fields strictly in sequence, so callers must follow the payload's order.
 */
#include "update/UpdatePayloadReader.h"

#include "update/UpdatePackageFormat.h"

UpdatePayloadReader::UpdatePayloadReader(const QByteArray& payload)
    : payload_(payload), stream_(payload_) {
    stream_.setVersion(UpdatePackageFormat::kStreamVersion);
}

QDataStream::Status UpdatePayloadReader::readVersion(QString* version) {
    stream_ >> *version;
    return stream_.status();
}

QDataStream::Status UpdatePayloadReader::readFileCount(quint32* count) {
    stream_ >> *count;
    return stream_.status();
}

QDataStream::Status UpdatePayloadReader::readEntry(Entry* entry) {
    stream_ >> entry->path >> entry->size >> entry->content;
    return stream_.status();
}
