/*
 * Signs packages and creates key pairs with OpenSSL's Ed25519 support, wrapping each OpenSSL
 * object in an owning handle that frees it on every return. sign() expects a package that already
 * carries its final hash. The signed range starts at the hash, so any later change to those bytes
 * invalidates the signature.
 */
#include "PackageSigner.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "update/OpenSslHandles.h"
#include "update/PackageSignature.h"
#include "update/UpdatePackageFormat.h"

namespace {

QByteArray bioContents(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer; the QByteArray copies the bytes before
    // the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

}  // namespace

bool PackageSigner::sign(QByteArray* package, const QByteArray& privateKeyPem, QString* error) {
    // Guards the offset arithmetic below against a negative signed size.
    if (package->size() < UpdatePackageFormat::kMinimumSize) {
        *error = QStringLiteral("package too short to sign");
        return false;
    }
    OpenSslBio bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    OpenSslKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A key of any other type is rejected even if the PEM parses.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        *error = QStringLiteral("not an Ed25519 private key");
        return false;
    }
    OpenSslDigestContext context(EVP_MD_CTX_new());
    unsigned char signature[PackageSignature::kSize];
    size_t signatureSize = sizeof signature;
    const auto* signedBytes = reinterpret_cast<const unsigned char*>(package->constData()) +
                              UpdatePackageFormat::kHashOffset;
    const size_t signedSize = size_t(package->size() - UpdatePackageFormat::kHashOffset);
    // Ed25519 takes no separate digest, hence the null digest argument and the one-shot
    // EVP_DigestSign over the whole range.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &signatureSize, signedBytes, signedSize) != 1 ||
        signatureSize != sizeof signature) {
        *error = QStringLiteral("signing failed");
        return false;
    }
    package->replace(0, PackageSignature::kSize,
                     QByteArray(reinterpret_cast<const char*>(signature), PackageSignature::kSize));
    // The signature slot lies before the signed range, so writing into it changes neither the
    // signed bytes nor the hash.
    return true;
}

bool PackageSigner::generateKeyPair(QByteArray* privateKeyPem, QByteArray* publicKeyPem,
                                    QString* error) {
    // A null key here is caught together with the BIO checks below.
    OpenSslKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    OpenSslBio privateBio(BIO_new(BIO_s_mem()));
    OpenSslBio publicBio(BIO_new(BIO_s_mem()));
    // The private key is written without a cipher.
    if (!key || !privateBio || !publicBio ||
        PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
        *error = QStringLiteral("cannot generate an Ed25519 key pair");
        return false;
    }
    *privateKeyPem = bioContents(privateBio.get());
    *publicKeyPem = bioContents(publicBio.get());
    return true;
}
