// The certificate and key files of the settings, read and checked: each
// either loads or fails with one line that names the file by its label and
// says why. No line ever holds a byte of a key.
#ifndef QUILLON_TLS_CREDENTIALFILES_H
#define QUILLON_TLS_CREDENTIALFILES_H

#include "OpenSslPointers.h"

#include <string>

// A certificate, the chain that follows it, and its private key.
struct Identity
{
    CertificateList chain; // the certificate first
    PkeyPtr key;

    bool empty() const { return chain.empty(); }
};

// Names a file in error lines: its label ("Server key") and its path.
struct CredentialFile
{
    const char* label;
    std::string path;
};

// Every certificate in a file (at least one).
bool LoadCertificates(const CredentialFile& file, CertificateList& certificates, std::string& error);

// The same from bytes already read; `file` only names them.
bool CertificatesFromPem(const CredentialFile& file, const std::string& bytes, CertificateList& certificates,
                         std::string& error);
bool PrivateKeyFromPem(const CredentialFile& file, const std::string& bytes, PkeyPtr& key,
                       std::string& error);

// A certificate file and its key file, both chosen or neither (then the
// identity stays empty); the key must match the certificate.
bool LoadIdentity(const CredentialFile& certificate, const CredentialFile& key, Identity& identity,
                  std::string& error);

// The same from bytes already read.
bool IdentityFromPem(const CredentialFile& certificate, const std::string& certificateBytes,
                     const CredentialFile& key, const std::string& keyBytes, Identity& identity,
                     std::string& error);

#endif
