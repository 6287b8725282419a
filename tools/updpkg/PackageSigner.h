#pragma once

#include <QByteArray>
#include <QString>

// Signs update packages with an Ed25519 private key and makes key pairs for that.
class PackageSigner {
public:
    // Writes the signature over bytes 128 to the end into the first 64 bytes of the package.
    static bool sign(QByteArray* package, const QByteArray& privateKeyPem, QString* error);

    // A fresh Ed25519 key pair, both in PEM form ("PRIVATE KEY" and "PUBLIC KEY").
    static bool generateKeyPair(QByteArray* privateKeyPem, QByteArray* publicKeyPem,
                                QString* error);
};
