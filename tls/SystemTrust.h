// The certificates this system trusts, put into a store that checks peers'
// chains: OpenSSL's default places on Linux, the system's "ROOT" store on
// Windows (SystemTrustWindows.cpp).
#ifndef QUILLON_TLS_SYSTEMTRUST_H
#define QUILLON_TLS_SYSTEMTRUST_H

#include <openssl/x509.h>

// False if the system's certificates cannot be reached at all; a store
// that stays empty only trusts what the user's file adds.
bool AddSystemTrust(X509_STORE* store);

#endif
