// Update packages as the unpacker reads them: the header and its hash, the LZMA payload, the data
// stream of entries and each entry's path; and the header parameters of a multipart upload.
// The input is read three ways: as a package (its hash put right, so that the fuzzer reaches the
// decoder), as an already decompressed payload, and as text.
#include "update/UpdateEntryPath.h"
#include "update/UpdatePackageFormat.h"
#include "update/UpdatePackageReader.h"
#include "update/UpdatePayloadReader.h"
#include "update/net/HttpRequestWorker.h"

#include <QtEndian>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace UpdatePackageFormat;

// Larger payloads are allowed by the format but only slow the fuzzer down.
constexpr qint32 kFuzzPayloadLimit = 1 << 20;

void checkEntryPath(const QString& stored) {
    const QString relative = entryPathBelowRoot(stored);
    if (relative.isEmpty()) {
        return;
    }
    if (relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1Char('\\')) ||
        relative.contains(QChar(0))) {
        std::abort();
    }
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            std::abort();
        }
    }
}

// The unpacker's walk over a payload, without writing anything.
void readPayload(const QByteArray& payload) {
    UpdatePayloadReader reader(payload);
    QString version;
    if (reader.readVersion(&version) != QDataStream::Ok) {
        return;
    }
    quint32 count = 0;
    if (reader.readFileCount(&count) != QDataStream::Ok) {
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        UpdatePayloadReader::Entry entry;
        if (reader.readEntry(&entry) != QDataStream::Ok) {
            return;
        }
        checkEntryPath(entry.path);
    }
}

void checkHeaderParameter(const QString& value) {
    const QString encoded = HttpRequestWorker::encodeHeaderParameter(QStringLiteral("name"), value);
    // Nothing that could end the header line or leave ASCII.
    for (const QChar c : encoded) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray package(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (package.size() >= kMinimumSize) {
        const qint32 declared = UpdatePackageReader::declaredPayloadSize(package);
        if (declared > kFuzzPayloadLimit && declared <= kMaxPayloadSize) {
            qToLittleEndian<qint32>(declared % kFuzzPayloadLimit, package.data() + kSizeOffset);
        }
        const QByteArray hash = UpdatePackageReader::computeHash(package);
        package.replace(kHashOffset, kHashSize, hash);
    }
    QByteArray payload;
    if (UpdatePackageReader::readPayload(package, &payload).ok()) {
        readPayload(payload);
    }

    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readPayload(raw);

    const QString text = QString::fromUtf8(raw);
    checkEntryPath(text);
    checkHeaderParameter(text);
    return 0;
}
