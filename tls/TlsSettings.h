// What the user chooses for TLS: five files and whether the server's
// certificate is checked. Paths are UTF-8; an empty one was not chosen.
#ifndef QUILLON_TLS_TLSSETTINGS_H
#define QUILLON_TLS_TLSSETTINGS_H

#include <string>

struct TlsSettings
{
    // The server role's certificate (its chain may follow it in the file)
    // and key. Neither chosen: a self-signed pair made for this host.
    std::string serverCertificate;
    std::string serverKey;
    // Certificates trusted beside the system's: the CA of a test network, a
    // device's self-signed certificate. Also what a client's certificate is
    // checked against.
    std::string trustedCertificates;
    // Sent by the client role when the server asks for one (mutual TLS).
    std::string clientCertificate;
    std::string clientKey;
    // The client role checks the server's certificate as a browser does:
    // its chain, and its name against the address typed.
    bool checkServerCertificate = true;
};

// The files' labels, as the user sees them and as error lines name them.
extern const char* const kServerCertificateLabel; // "Server certificate"
extern const char* const kServerKeyLabel;         // "Server key"
extern const char* const kTrustedCertificatesLabel;
extern const char* const kClientCertificateLabel;
extern const char* const kClientKeyLabel;

#endif
