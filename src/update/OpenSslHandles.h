#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

// Owning handles for the OpenSSL objects that signing and verifying packages use.
struct OpenSslKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct OpenSslBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct OpenSslContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using OpenSslKey = std::unique_ptr<EVP_PKEY, OpenSslKeyFree>;
using OpenSslBio = std::unique_ptr<BIO, OpenSslBioFree>;
using OpenSslDigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslContextFree>;
