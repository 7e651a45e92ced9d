// What every TLS connection of one role shares: the protocol versions (TLS
// 1.2 and 1.3 only), this side's certificate and key, the certificates
// trusted, and how the peer's certificate is checked. Built from the
// settings once, when the role starts; building reads the chosen files (and
// for the server may make a self-signed pair), so it belongs on a worker
// thread where a slow disk must not hold up the window. Copies share one
// context and may be used from any thread.
#ifndef QUILLON_TLS_TLSCONTEXT_H
#define QUILLON_TLS_TLSCONTEXT_H

#include "TlsSettings.h"

#include <memory>
#include <string>

class TlsContext
{
public:
    // Whether the server role asks a client for a certificate. One that
    // comes is checked against the trusted certificates either way.
    enum class ClientCertificates
    {
        none,
        request, // asked for; a client without one is let in
        require  // a client without one is refused
    };

    struct ServerOptions
    {
        // Where the self-signed pair is kept when no server certificate is
        // chosen (the user's configuration folder; UTF-8), and the host
        // name it is made for.
        std::string pairFolder;
        std::string hostName;
        ClientCertificates clientCertificates = ClientCertificates::request;
    };

    // The certificate the server role shows its clients.
    struct ServerCertificate
    {
        std::string path;        // its file
        std::string fingerprint; // SHA-256, "AB:CD:..."
        bool selfSigned = false; // the pair this program makes
        bool madeNow = false;    // ... made by this call
    };

    TlsContext() = default;

    // The client role's context. False with one line in `error` that names
    // the file at fault by its label and says why.
    static bool ForClient(const TlsSettings& settings, TlsContext& context, std::string& error);
    // The server role's context, with what its certificate is.
    static bool ForServer(const TlsSettings& settings, const ServerOptions& options, TlsContext& context,
                          ServerCertificate& certificate, std::string& error);

    bool ok() const { return m_shared != nullptr; }

    struct Shared; // the OpenSSL context and how peers are checked

private:
    std::shared_ptr<const Shared> m_shared;
    friend class TlsSession;
};

#endif
