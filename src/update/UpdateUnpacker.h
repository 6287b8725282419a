#pragma once

#include <QByteArray>
#include <QString>

#include "update/UnpackResult.h"

// Unpacks a downloaded update package of one kind ("client", "html", "firmware") into
// <dataDir>tupdates/<kind>/ready: checks the hash, decodes the payload, writes its files into the
// kind's temp folder and renames that to ready. Every failure is written to web.log (source
// "pspecific_wnd") and clears the client work area and this kind's temp folder.
class UpdateUnpacker {
public:
    // dataDir: the folder holding "tupdates/", with or without a trailing "/".
    UpdateUnpacker(const QString& dataDir, const QString& kind);

    // With a key (Ed25519 public key, PEM) only packages signed by its private key are unpacked.
    void setTrustedPublicKey(const QByteArray& publicKeyPem);

    UnpackResult unpackUpdate(const QString& packagePath) const;

    QString kindFolder() const;
    QString tempFolder() const;
    QString readyFolder() const;
    QString clientWorkArea() const;

    // Removes <dataDir>tupdates/client with everything in it, whatever this unpacker's kind.
    void clearClientWorkArea() const;

private:
    UnpackResult fail(int logLine, UnpackResult result) const;
    UnpackResult writeEntries(class UpdatePayloadReader& reader, quint32 count) const;

    QString dataDir_;
    QString kind_;
    QByteArray publicKeyPem_;
};
