/*
 * Verifies an update package's Ed25519 signature against a PEM public key with OpenSSL, using
 * UpdatePackageFormat's layout constants; the key, BIO and context are owned handles, so every
 * early return frees them.
 */
#include "update/PackageSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "update/OpenSslHandles.h"
#include "update/UpdatePackageFormat.h"

bool PackageSignature::verify(const QByteArray& package, const QByteArray& publicKeyPem,
                              QString* error) {
    if (package.size() < UpdatePackageFormat::kMinimumSize) {
        *error = QStringLiteral("package too short to be signed");
        return false;
    }
    OpenSslBio bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    OpenSslKey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        // Leave no stale entry in this thread's error queue for other OpenSSL users.
        ERR_clear_error();
        *error = QStringLiteral("the update signing key is not an Ed25519 public key");
        return false;
    }
    OpenSslDigestContext context(EVP_MD_CTX_new());
    // The signature is the package's first kSize bytes and the signed bytes run from kHashOffset
    // to the end. Ed25519 is verified in one shot with no separate digest, which is why the init
    // call passes no digest and EVP_DigestVerify is used rather than update and final.
    const auto* signature = reinterpret_cast<const unsigned char*>(package.constData());
    const auto* signedBytes = signature + UpdatePackageFormat::kHashOffset;
    const size_t signedSize = size_t(package.size() - UpdatePackageFormat::kHashOffset);
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), signature, kSize, signedBytes, signedSize) != 1) {
        ERR_clear_error();
        *error = QStringLiteral("signature does not match");
        return false;
    }
    return true;
}
