/*
 * Validates an update package held whole in memory and decodes its payload. readPayload runs its
 * checks in order (length, SHA-1, optional signature, declared size) before any decoding, and only
 * then hands the properties and stream slices to the LZMA decoder. Each failure returns its own
 * status and message, and the output is written only on success.
 */
#include "update/UpdatePackageReader.h"

#include <QCryptographicHash>
#include <QtEndian>

#include "update/LzmaRawDecoder.h"
#include "update/PackageSignature.h"
#include "update/UpdatePackageFormat.h"

using namespace UpdatePackageFormat;
using Status = UnpackResult::Status;

QByteArray UpdatePackageReader::computeHash(const QByteArray& package) {
    // Below the properties offset there is nothing to hash, and the empty result never equals a
    // stored 20-byte hash.
    if (package.size() < kPropertiesOffset) {
        return {};
    }
    return QCryptographicHash::hash(QByteArrayView(package).sliced(kPropertiesOffset),
                                    QCryptographicHash::Sha1);
}

bool UpdatePackageReader::hasValidHash(const QByteArray& package) {
    return package.size() >= kMinimumSize &&
           computeHash(package) == package.mid(kHashOffset, kHashSize);
}

// Reads four unaligned bytes at offset 153, so callers must check the package length first, as
// readPayload does.
qint32 UpdatePackageReader::declaredPayloadSize(const QByteArray& package) {
    return qFromLittleEndian<qint32>(package.constData() + kSizeOffset);
}

UnpackResult UpdatePackageReader::readPayload(const QByteArray& package, QByteArray* payload,
                                              const QByteArray& publicKeyPem) {
    if (package.size() < kMinimumSize) {
        return UnpackResult::failure(Status::PackageTooShort);
    }
    if (!hasValidHash(package)) {
        return UnpackResult::failure(Status::BadHash,
                                     QStringLiteral("Update Error: bad SHA1 hash of update file!"));
    }
    QString signatureError;
    // An empty key skips the signature, which leaves the hash as the only check.
    if (!publicKeyPem.isEmpty() &&
        !PackageSignature::verify(package, publicKeyPem, &signatureError)) {
        return UnpackResult::failure(
            Status::BadSignature,
            QStringLiteral("Update Error: bad signature of update file: %1").arg(signatureError));
    }
    const qint32 declared = declaredPayloadSize(package);
    // The signed field can be negative. A claim of 600 MiB (629145600) exceeds the 536870912-byte
    // limit and is refused before anything is allocated.
    if (declared < 0 || declared > kMaxPayloadSize) {
        return UnpackResult::failure(
            Status::BadDeclaredSize,
            QStringLiteral("Update Error: refused uncompressed size %1, the limit is %2")
                .arg(declared)
                .arg(kMaxPayloadSize));
    }
    // Views, not copies: the package can be tens of megabytes.
    const QByteArrayView bytes(package);
    LzmaRawDecoder::Result decoded = LzmaRawDecoder::decode(
        bytes.sliced(kPropertiesOffset, kPropertiesSize), bytes.sliced(kStreamOffset), declared);
    // A nonzero decoder code means decoding failed. A result that is not ok with code 0 means the
    // stream ended before the declared size was reached, and it is reported separately.
    if (!decoded.ok && decoded.code != 0) {
        return UnpackResult::failure(
            Status::DecompressionFailed,
            QStringLiteral("Update Error: could not uncompress lzma, code: %1").arg(decoded.code));
    }
    if (!decoded.ok) {
        return UnpackResult::failure(
            Status::PayloadTooShort,
            QStringLiteral("Update Error: uncompressed data ends after %1 of %2 bytes")
                .arg(decoded.output.size())
                .arg(declared));
    }
    *payload = decoded.output;
    return UnpackResult::success({});
}
