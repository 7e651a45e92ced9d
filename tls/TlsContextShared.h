// What a context holds, for the sessions made from it.
#ifndef QUILLON_TLS_TLSCONTEXTSHARED_H
#define QUILLON_TLS_TLSCONTEXTSHARED_H

#include "OpenSslPointers.h"
#include "TlsContext.h"

struct TlsContext::Shared
{
    SslCtxPtr context;
    bool client = true;
    // Whether the peer's certificate is checked (the client role), or asked
    // for (the server role): OpenSSL's SSL_VERIFY_* flags for each session.
    bool checksPeer = true;
    int verifyMode = SSL_VERIFY_NONE;
};

#endif
