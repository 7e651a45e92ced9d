// Two TLS sessions, a client's and a server's, talking through memory.
#ifndef QUILLON_TESTS_TLSPAIR_H
#define QUILLON_TESTS_TLSPAIR_H

#include "TlsTestFiles.h"

#include "tls/TlsContext.h"
#include "tls/TlsSession.h"

#include <memory>
#include <string>

// Contexts from settings that are known to be right.
TlsContext ClientContext(const TlsSettings& settings);
TlsContext ServerContext(const TlsSettings& settings,
                         TlsContext::ClientCertificates asked = TlsContext::ClientCertificates::request);

// Client settings that trust `trusted` beside the system's certificates.
TlsSettings Trusting(const std::string& trusted);

// Settings of a server that shows `certificate` and `key`.
TlsSettings ServerSettings(const std::string& certificate, const std::string& key,
                           const std::string& trusted = std::string());

struct TlsPair
{
    static constexpr size_t kBlockLimit = 2048;

    TlsPair(const TlsContext& clientContext, const TlsContext& serverContext,
            const std::string& serverAddress = "localhost");

    // Hands every piece each side has for the other across, and takes what
    // each received, until neither has anything more to say.
    void Exchange();

    std::unique_ptr<TlsSession> client;
    std::unique_ptr<TlsSession> server;
    std::string clientReceived;
    std::string serverReceived;
    size_t largestBlock = 0;
};

// Every block `session` has received, each at most `limit` bytes.
std::string TakeAllReceived(TlsSession& session, size_t limit, size_t* largest = nullptr);

#endif
