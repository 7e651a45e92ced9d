// TLS sessions driven over real loopback sockets, as the engine drives
// them: against OpenSSL's own s_server and s_client, and against plain TCP
// peers that do not speak TLS or leave in the middle of the handshake.
#include "OpenSslProcess.h"
#include "Peers.h"
#include "TlsLink.h"
#include "TlsPair.h"

#include "tls/SelfSignedPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using State = TlsSession::State;
using File = std::string TlsTestFiles::*;

#ifdef _WIN32
#define SKIP_WITHOUT_OPENSSL_PROCESSES()                                                                     \
    GTEST_SKIP() << "a test program under Wine cannot start the openssl command"
#else
#define SKIP_WITHOUT_OPENSSL_PROCESSES() (void)0
#endif

const size_t kTenMegabytes = size_t{10} * 1024 * 1024;

std::string Folder()
{
    return TestFiles().folder;
}

// The length a TLS record's header gives (its last two bytes).
size_t RecordLength(const std::string& header)
{
    return static_cast<size_t>(static_cast<unsigned char>(header[3])) << 8 |
           static_cast<unsigned char>(header[4]);
}

// The next connection to `listener`, waiting for it at most 20 s.
Peer Accept(Listener& listener)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Peer accepted;
    while (!(accepted = listener.TryAccept()).connected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return accepted;
}

// `openssl s_server` on a free port with `certificate` and `key`, ready for
// connections; what it receives goes to its standard output file, the TLS
// messages it sees to `messages`.
struct SServer
{
    SServer(const std::string& certificate, const std::string& key, std::vector<std::string> extra = {})
        : port(FreeLoopbackPort()),
          messages(Folder() + "/s_server-" + std::to_string(port) + ".msg")
    {
        std::vector<std::string> arguments{"s_server", "-accept",   "127.0.0.1:" + std::to_string(port),
                                           "-cert",    certificate, "-key",
                                           key,        "-quiet",    "-msgfile",
                                           messages};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        if (std::find(extra.begin(), extra.end(), "-trace") == extra.end())
            arguments.emplace_back("-msg");
        process = std::make_unique<OpenSslProcess>(arguments, Folder(), "s_server-" + std::to_string(port));
        EXPECT_TRUE(process->started());
        EXPECT_TRUE(WaitForListener(port)) << process->Err();
    }

    int port;
    std::string messages;
    std::unique_ptr<OpenSslProcess> process;
};

// Our client, connected to `port`, with the handshake over.
struct OurClient
{
    OurClient(const TlsSettings& settings, int port, const std::string& address = "localhost")
        : peer(Peer::ConnectTo(port)),
          session(TlsSession::Client(ClientContext(settings), address)),
          link(*session, peer)
    {
        EXPECT_TRUE(peer.connected());
        EXPECT_TRUE(link.Handshake());
    }

    Peer peer;
    std::unique_ptr<TlsSession> session;
    TlsLink link;
};

// `openssl s_client` connected to a server session of ours, its handshake
// over (on our side).
struct SClient
{
    SClient(const TlsContext& server, std::vector<std::string> extra = {})
        : messages(Folder() + "/s_client-" + std::to_string(listener.port()) + ".msg")
    {
        std::vector<std::string> arguments{
            "s_client", "-connect",     "127.0.0.1:" + std::to_string(listener.port()),
            "-CAfile",  TestFiles().ca, "-verify_return_error",
            "-quiet",   "-msg",         "-msgfile",
            messages};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process = std::make_unique<OpenSslProcess>(arguments, Folder(),
                                                   "s_client-" + std::to_string(listener.port()));
        EXPECT_TRUE(process->started());
        peer = Accept(listener);
        EXPECT_TRUE(peer.connected()) << process->Err();
        session = TlsSession::Server(server);
        link = std::make_unique<TlsLink>(*session, peer);
        EXPECT_TRUE(link->Handshake());
    }

    Listener listener;
    std::string messages;
    std::unique_ptr<OpenSslProcess> process;
    Peer peer;
    std::unique_ptr<TlsSession> session;
    std::unique_ptr<TlsLink> link;
};

// ------------------------------------------------- against s_server

struct ServerCase
{
    const char* name;
    File certificate;
    File key;
    File trusted;
    const char* address;
    bool check;
    const char* reason; // null: the handshake succeeds
};

const ServerCase kServerCases[] = {
    {"Trusted", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "localhost", true,
     nullptr},
    {"TrustedByAddress", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "127.0.0.1",
     true, nullptr},
    {"Untrusted", &TlsTestFiles::selfSigned, &TlsTestFiles::selfSignedKey, nullptr, "localhost", true,
     "self-signed certificate"},
    {"WrongHostName", &TlsTestFiles::otherHost, &TlsTestFiles::otherHostKey, &TlsTestFiles::ca, "localhost",
     true, "hostname mismatch"},
    {"Expired", &TlsTestFiles::expired, &TlsTestFiles::expiredKey, &TlsTestFiles::ca, "localhost", true,
     "certificate has expired"},
    {"CheckOff", &TlsTestFiles::selfSigned, &TlsTestFiles::selfSignedKey, nullptr, "other.example", false,
     nullptr},
};

class TlsSServerTest : public ::testing::TestWithParam<ServerCase>
{};

TEST_P(TlsSServerTest, TheServersCertificateDecides)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    const ServerCase& c = GetParam();
    SServer server(files.*c.certificate, files.*c.key);
    TlsSettings settings = Trusting(c.trusted ? files.*c.trusted : std::string());
    settings.checkServerCertificate = c.check;
    OurClient client(settings, server.port, c.address);
    if (c.reason) {
        ASSERT_EQ(client.session->state(), State::failed);
        EXPECT_EQ(client.session->Failure(), std::string("the server's certificate is not trusted (") +
                                                 c.reason + "); SHA-256 " +
                                                 FingerprintOf(files.*c.certificate));
        return;
    }
    ASSERT_EQ(client.session->state(), State::open) << client.session->Failure();
    EXPECT_EQ(client.session->ProtocolText(), "TLS 1.3, cipher TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(client.session->CheckText().empty(), c.check);
    ASSERT_TRUE(client.session->Send("through\n"));
    EXPECT_TRUE(client.link.RunUntil([&] { return server.process->Out() == "through\n"; }))
        << server.process->Out();
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsSServerTest, ::testing::ValuesIn(kServerCases),
                         [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

// The line as OpenSSL's own command prints the same certificate.
TEST(TlsPeersTest, TheCertificateLineSaysWhatOpenSslSays)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    OpenSslProcess x509({"x509", "-noout", "-subject", "-issuer", "-fingerprint", "-sha256", "-nameopt",
                         "RFC2253", "-in", files.server},
                        Folder(), "x509");
    int status = -1;
    ASSERT_TRUE(x509.Ended(20, status));
    ASSERT_EQ(status, 0) << x509.Err();
    std::string subject, issuer, fingerprint;
    std::istringstream printed(x509.Out());
    for (std::string line; std::getline(printed, line);) {
        const std::string value = line.substr(line.find('=') + 1);
        if (line.rfind("subject=", 0) == 0)
            subject = value;
        else if (line.rfind("issuer=", 0) == 0)
            issuer = value;
        else if (line.find("Fingerprint=") != std::string::npos)
            fingerprint = value;
    }
    ASSERT_FALSE(fingerprint.empty()) << x509.Out();

    SServer server(files.server, files.serverKey);
    OurClient client(Trusting(files.ca), server.port);
    const std::string line = client.session->PeerCertificateText();
    EXPECT_EQ(
        line.rfind("Server certificate: subject " + subject + "; issuer " + issuer + "; valid from ", 0), 0u)
        << line;
    EXPECT_EQ(line.substr(line.size() - fingerprint.size() - 10), "; SHA-256 " + fingerprint);
}

TEST(TlsPeersTest, TenMegabytesEachWayWithSServerThenItSeesTheClose)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    SServer server(files.server, files.serverKey);
    OurClient client(Trusting(files.ca), server.port);
    ASSERT_EQ(client.session->state(), State::open) << client.session->Failure();
    const std::string up = RandomBytes(kTenMegabytes, 11);
    const std::string down = RandomBytes(kTenMegabytes, 12);
    ASSERT_TRUE(client.session->Send(up));
    server.process->Input(down);
    ASSERT_TRUE(client.link.RunUntil(
        [&] {
            return client.link.received().size() >= down.size() &&
                   FileSize(server.process->outPath()) >= up.size();
        },
        120))
        << client.link.received().size() << " and " << FileSize(server.process->outPath());
    EXPECT_TRUE(client.link.received() == down);
    EXPECT_TRUE(server.process->Out() == up);
    EXPECT_LE(client.link.largestBlock(), TlsLink::kBlockLimit);

    client.session->Close();
    EXPECT_TRUE(client.link.RunUntil([&] { return client.session->state() != State::open; }));
    EXPECT_EQ(client.session->state(), State::closedByPeer) << client.session->Failure();
    EXPECT_NE(ReadWhole(server.messages).find("<<< TLS 1.3, Alert [length 0002], warning close_notify"),
              std::string::npos);
}

TEST(TlsPeersTest, TenMegabytesEachWayWithSClientThenItSeesTheClose)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    SClient client(ServerContext(ServerSettings(files.server, files.serverKey)));
    ASSERT_EQ(client.session->state(), State::open) << client.session->Failure() << client.process->Err();
    const std::string up = RandomBytes(kTenMegabytes, 13);
    const std::string down = RandomBytes(kTenMegabytes, 14);
    client.process->Input(up);
    ASSERT_TRUE(client.session->Send(down));
    ASSERT_TRUE(client.link->RunUntil(
        [&] {
            return client.link->received().size() >= up.size() &&
                   FileSize(client.process->outPath()) >= down.size();
        },
        120))
        << client.link->received().size() << " and " << FileSize(client.process->outPath());
    EXPECT_TRUE(client.link->received() == up);
    EXPECT_TRUE(client.process->Out() == down);

    // s_client ends at our close, with its own.
    client.session->Close();
    EXPECT_TRUE(client.link->RunUntil([&] { return client.session->state() != State::open; }));
    EXPECT_EQ(client.session->state(), State::closedByPeer) << client.session->Failure();
    int status = -1;
    EXPECT_TRUE(client.process->Ended(20, status));
    EXPECT_NE(ReadWhole(client.messages).find("<<< TLS 1.3, Alert [length 0002], warning close_notify"),
              std::string::npos);
}

TEST(TlsPeersTest, MutualTlsBothWays)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    {
        // s_server requires a certificate and checks it against the CA.
        SServer server(files.server, files.serverKey,
                       {"-Verify", "1", "-CAfile", files.ca, "-verify_return_error"});
        {
            TlsSettings settings = Trusting(files.ca);
            settings.clientCertificate = files.client;
            settings.clientKey = files.clientKey;
            OurClient client(settings, server.port);
            ASSERT_EQ(client.session->state(), State::open) << client.session->Failure();
            client.session->Send("with my certificate\n");
            EXPECT_TRUE(client.link.RunUntil([&] {
                return server.process->Out() == "with my certificate\n";
            })) << server.process->Err();
        }
        // Without one it is refused (s_server takes one connection at a
        // time: this one once the first has gone).
        OurClient anonymous(Trusting(files.ca), server.port);
        EXPECT_TRUE(anonymous.link.RunUntil([&] { return anonymous.session->state() == State::failed; }));
        EXPECT_EQ(anonymous.session->Failure(),
                  "the peer ended the connection (alert: certificate required)");
    }
    {
        SClient client(ServerContext(ServerSettings(files.server, files.serverKey, files.ca),
                                     TlsContext::ClientCertificates::require),
                       {"-cert", files.client, "-key", files.clientKey});
        ASSERT_EQ(client.session->state(), State::open) << client.session->Failure();
        EXPECT_EQ(client.session->PeerCertificateText().rfind(
                      "Client certificate: subject CN=Test Client; issuer CN=Quillon Test CA; ", 0),
                  0u)
            << client.session->PeerCertificateText();
    }
}

TEST(TlsPeersTest, TlsTwelveIsSpokenOlderVersionsAreNot)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    const TlsContext server = ServerContext(ServerSettings(files.server, files.serverKey));
    SClient tls12(server, {"-tls1_2"});
    ASSERT_EQ(tls12.session->state(), State::open) << tls12.session->Failure();
    EXPECT_EQ(tls12.session->ProtocolText(), "TLS 1.2, cipher TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384");

    SClient tls11(server, {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"});
    ASSERT_EQ(tls11.session->state(), State::failed);
    EXPECT_EQ(tls11.session->Failure(), "the peer speaks neither TLS 1.2 nor TLS 1.3 (unsupported protocol)");
}

TEST(TlsPeersTest, TheServerNameIsSentForHostNamesOnly)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    const TlsTestFiles& files = TestFiles();
    for (const char* address : {"localhost", "127.0.0.1"}) {
        SServer server(files.server, files.serverKey, {"-trace"});
        OurClient client(Trusting(files.ca), server.port, address);
        ASSERT_EQ(client.session->state(), State::open) << client.session->Failure();
        const bool named = ReadWhole(server.messages).find("extension_type=server_name") != std::string::npos;
        EXPECT_EQ(named, std::string(address) == "localhost") << address;
    }
}

// A client that trusts the pair's certificate file once accepts the server
// by the name it was made for.
TEST(TlsPeersTest, OpenSslAcceptsTheSelfSignedPair)
{
    SKIP_WITHOUT_OPENSSL_PROCESSES();
    TlsContext::ServerOptions options;
    options.pairFolder = Folder() + "/peers-pair";
    options.hostName = "bench-7.lab.example";
    TlsContext context;
    TlsContext::ServerCertificate certificate;
    std::string error;
    ASSERT_TRUE(TlsContext::ForServer(TlsSettings(), options, context, certificate, error)) << error;
    for (const char* name : {"bench-7.lab.example", "localhost"}) {
        SClient client(context, {"-CAfile", certificate.path, "-verify_hostname", name, "-brief"});
        ASSERT_EQ(client.session->state(), State::open) << client.session->Failure();
        EXPECT_TRUE(client.link->RunUntil([&] {
            return client.process->Err().find("Verification: OK") != std::string::npos;
        })) << client.process->Err();
    }
}

// --------------------------------------------- plain TCP peers

TEST(TlsPeersTest, APlainTcpClientIsRefused)
{
    Listener listener;
    Peer knocking = Peer::ConnectTo(listener.port());
    Peer accepted = Accept(listener);
    ASSERT_TRUE(accepted.connected());
    const TlsTestFiles& files = TestFiles();
    auto session = TlsSession::Server(ServerContext(ServerSettings(files.server, files.serverKey)));
    TlsLink link(*session, accepted);
    ASSERT_TRUE(knocking.Send("hello?\r\n"));
    EXPECT_TRUE(link.Handshake());
    EXPECT_EQ(session->Failure(), "the peer does not speak TLS (wrong version number)");
}

TEST(TlsPeersTest, APeerThatLeavesMidHandshakeIsSaidSo)
{
    const TlsTestFiles& files = TestFiles();
    // A client that sends the start of its first message, then leaves.
    {
        Listener listener;
        Peer leaving = Peer::ConnectTo(listener.port());
        Peer accepted = Accept(listener);
        ASSERT_TRUE(accepted.connected());
        std::string hello;
        TlsSession::Client(ClientContext(TlsSettings()), "localhost")->TakeOutgoing(hello);
        leaving.Send(hello.substr(0, 40));
        leaving.Close();
        auto session = TlsSession::Server(ServerContext(ServerSettings(files.server, files.serverKey)));
        TlsLink link(*session, accepted);
        EXPECT_TRUE(link.Handshake());
        EXPECT_EQ(session->Failure(), "the peer closed the connection during the handshake");
    }
    // A server that reads the client's first message, then leaves.
    {
        Listener listener;
        Peer connection = Peer::ConnectTo(listener.port());
        Peer accepted = Accept(listener);
        ASSERT_TRUE(accepted.connected());
        auto session = TlsSession::Client(ClientContext(Trusting(files.ca)), "localhost");
        TlsLink link(*session, connection);
        std::string hello;
        // The whole record: its length is in its header's last two bytes.
        EXPECT_TRUE(link.RunUntil([&] {
            accepted.ReadAvailable(hello);
            return hello.size() >= 5 && hello.size() >= 5 + RecordLength(hello);
        }));
        accepted.Close();
        EXPECT_TRUE(link.Handshake());
        EXPECT_EQ(session->Failure(), "the peer closed the connection during the handshake");
    }
}

} // namespace
