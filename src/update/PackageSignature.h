#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signature of an update package: 64 bytes at the start of the free header, over every
// byte from the hash on (offset 128 to the end), so the header's other bytes stay free.
class PackageSignature {
public:
    static constexpr int kSize = 64;

    // publicKeyPem: an Ed25519 "PUBLIC KEY" in PEM form.
    static bool verify(const QByteArray& package, const QByteArray& publicKeyPem, QString* error);
};
