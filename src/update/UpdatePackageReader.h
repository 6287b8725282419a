#pragma once

#include <QByteArray>

#include "update/UnpackResult.h"

// Checks a whole package file's SHA-1 and decodes its LZMA payload.
class UpdatePackageReader {
public:
    // On success fills payload with the decompressed bytes. With a public key (PEM) the package
    // must also carry a matching signature. Failures: PackageTooShort (no message), BadHash,
    // BadSignature, BadDeclaredSize, DecompressionFailed, PayloadTooShort.
    static UnpackResult readPayload(const QByteArray& package, QByteArray* payload,
                                    const QByteArray& publicKeyPem = {});

    // The SHA-1 a package must carry at its hash offset.
    static QByteArray computeHash(const QByteArray& package);
    static bool hasValidHash(const QByteArray& package);
    static qint32 declaredPayloadSize(const QByteArray& package);
};
