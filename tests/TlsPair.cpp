/*
 * Builds client and server contexts and lets two sessions talk without a socket. Exchange takes
 * each side's outgoing bytes, feeds them to the other and collects the decrypted text, until a
 * round moves nothing. Decrypted text is added to what earlier calls collected, so a test may call
 * it again after giving a session more to send.
 */
#include "TlsPair.h"

#include <gtest/gtest.h>

#include <algorithm>

TlsContext ClientContext(const TlsSettings& settings)
{
    TlsContext context;
    std::string error;
    // EXPECT_TRUE records the failure with its text and carries on, so the context is returned
    // either way.
    EXPECT_TRUE(TlsContext::ForClient(settings, context, error)) << error;
    return context;
}

TlsContext ServerContext(const TlsSettings& settings, TlsContext::ClientCertificates asked)
{
    TlsContext::ServerOptions options;
    // Inside the test files' folder, which is removed as a whole at the end.
    options.pairFolder = TestFiles().folder + "/pair";
    options.hostName = "quillon-test-host";
    options.clientCertificates = asked;
    TlsContext context;
    TlsContext::ServerCertificate certificate;
    std::string error;
    EXPECT_TRUE(TlsContext::ForServer(settings, options, context, certificate, error)) << error;
    return context;
}

TlsSettings Trusting(const std::string& trusted)
{
    TlsSettings settings;
    settings.trustedCertificates = trusted;
    return settings;
}

TlsSettings ServerSettings(const std::string& certificate, const std::string& key, const std::string& trusted)
{
    TlsSettings settings;
    settings.serverCertificate = certificate;
    settings.serverKey = key;
    settings.trustedCertificates = trusted;
    return settings;
}

std::string TakeAllReceived(TlsSession& session, size_t limit, size_t* largest)
{
    std::string all;
    std::string block;
    while (session.TakeReceived(limit, block)) {
        // Raises the caller's maximum and never resets it, so one variable can serve several
        // calls, as in Exchange.
        if (largest)
            *largest = std::max(*largest, block.size());
        all += block;
    }
    return all;
}

TlsPair::TlsPair(const TlsContext& clientContext, const TlsContext& serverContext,
                 const std::string& serverAddress)
    : client(TlsSession::Client(clientContext, serverAddress)),
      server(TlsSession::Server(serverContext))
{}

void TlsPair::Exchange()
{
    // A handshake takes a few flights; a bound that only a session that
    // never stops talking reaches.
    for (int round = 0; round < 50; ++round) {
        // Set by either direction. The last round has to be a quiet one, so at most 49 rounds can
        // carry data before the failure below.
        bool moved = false;
        std::string piece;
        while (client->TakeOutgoing(piece)) {
            server->Feed(piece);
            moved = true;
        }
        serverReceived += TakeAllReceived(*server, kBlockLimit, &largestBlock);
        while (server->TakeOutgoing(piece)) {
            client->Feed(piece);
            moved = true;
        }
        clientReceived += TakeAllReceived(*client, kBlockLimit, &largestBlock);
        if (!moved)
            return;
    }
    ADD_FAILURE() << "the sessions never stopped talking";
}
