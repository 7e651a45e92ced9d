// The server role's own certificate when the user chose none: an EC P-256
// key and a self-signed certificate for this host (and for localhost,
// 127.0.0.1 and ::1), made at first use and kept as two PEM files in the
// user's configuration folder, so that later runs show clients the same
// certificate and a client can trust it once.
//
// The key file is readable by the user alone from its first moment. Both
// are written under temporary names and renamed into place, the key first:
// a crash part-way leaves either the previous pair or a key that does not
// match its certificate, which is never used but made anew.
#ifndef QUILLON_TLS_SELFSIGNEDPAIR_H
#define QUILLON_TLS_SELFSIGNEDPAIR_H

#include "CredentialFiles.h"

#include <string>

// The files' names in the folder.
extern const char* const kSelfSignedCertificateName; // "tls-server-certificate.pem"
extern const char* const kSelfSignedKeyName;         // "tls-server-key.pem"

// Loads the pair kept in `folder` (UTF-8), or makes it there (and the
// folder where missing) for `hostName`. `madeNow` tells which. False with
// one line in `error`.
bool LoadOrMakeSelfSignedPair(const std::string& folder, const std::string& hostName, Identity& identity,
                              std::string& certificatePath, bool& madeNow, std::string& error);

// A new key and a certificate for `hostName` signed by it (no files).
bool MakeSelfSignedIdentity(const std::string& hostName, Identity& identity);

#endif
