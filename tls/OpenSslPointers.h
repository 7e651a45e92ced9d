// OpenSSL's objects owned the C++ way: each pointer frees its object with
// the library's own free function when it goes.
#ifndef QUILLON_TLS_OPENSSLPOINTERS_H
#define QUILLON_TLS_OPENSSLPOINTERS_H

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

template <typename Object, void (*Free)(Object*)>
struct OpenSslFree
{
    void operator()(Object* object) const { Free(object); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX, SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, OpenSslFree<SSL, SSL_free>>;

// A certificate and the ones that follow it in its file: the chain that
// goes to the peer, leaf first.
using CertificateList = std::vector<X509Ptr>;

#endif
