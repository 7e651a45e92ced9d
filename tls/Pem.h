// Certificates and private keys in PEM, parsed from bytes in memory (the
// files are read into memory first, so that any path works and nothing is
// read twice). Parsing never asks for a passphrase: a key protected by one
// is recognised and refused.
#ifndef QUILLON_TLS_PEM_H
#define QUILLON_TLS_PEM_H

#include "OpenSslPointers.h"

#include <string>

struct PemCertificates
{
    CertificateList certificates; // in the file's order
    // A block that looked like a certificate but could not be read, and
    // OpenSSL's words for why; the list holds those before it.
    bool damaged = false;
    std::string damage;
};

// Every certificate in `bytes` ("CERTIFICATE" and "TRUSTED CERTIFICATE"
// blocks; other blocks, such as a key in the same file, are passed over).
PemCertificates ParsePemCertificates(const std::string& bytes);

struct PemKey
{
    PkeyPtr key;             // the first private key, if one could be read
    bool passphrase = false; // a key protected by a passphrase was found
};

// The first private key in `bytes`, unencrypted: PKCS #8 ("PRIVATE KEY") or
// the traditional RSA and EC forms. Certificates in the same file are
// passed over.
PemKey ParsePemPrivateKey(const std::string& bytes);

// PEM of `key` as unencrypted PKCS #8, and of `certificate`.
std::string PrivateKeyPem(EVP_PKEY* key);
std::string CertificatePem(X509* certificate);

#endif
