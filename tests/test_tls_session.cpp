// TLS sessions over memory: the client's check of the server's certificate,
// client certificates, application bytes both ways, the close, and what a
// peer that misbehaves gets. Two sessions talk to each other here; the same
// against OpenSSL's own programs over real sockets is in test_tls_peers.cpp.
#include "TlsPair.h"

#include "tls/PeerName.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace {

using State = TlsSession::State;
using Asked = TlsContext::ClientCertificates;
using File = std::string TlsTestFiles::*;

// Compared whole with ProtocolText, so the tests that use it also pin the version and the cipher
// suite that two sessions with these settings agree on.
const char kTls13[] = "TLS 1.3, cipher TLS_AES_256_GCM_SHA384";

// A client and a server that shows `files.server`, trusted through its CA,
// with the handshake done.
struct OpenPair : TlsPair
{
    OpenPair()
        : TlsPair(ClientContext(Trusting(TestFiles().ca)),
                  ServerContext(ServerSettings(TestFiles().server, TestFiles().serverKey)))
    {
        Exchange();
        // EXPECT and not ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor. A failed handshake is therefore reported here, but the body of the test
        // still runs with the failed sessions.
        EXPECT_EQ(client->state(), State::open) << client->Failure();
        EXPECT_EQ(server->state(), State::open) << server->Failure();
    }
};

// ---------------------------------------------------------------- trust

struct TrustCase
{
    const char* name;
    // A pointer to a member, not the file's text: the table is built during static initialization,
    // and TestFiles() is called only once a test runs. The test body then picks the text with
    // files.*c.certificate.
    File certificate;
    File key;
    File trusted; // null: only the system's
    const char* address;
    bool check;
    // Only the words between the parentheses. The test adds the sentence around them and the
    // certificate's fingerprint.
    const char* reason;    // null: the handshake succeeds
    // Compared only when reason is set, so a failing case needs both and a succeeding case leaves
    // both null.
    const char* serverSaw; // what the server's failure says then
};

const TrustCase kTrustCases[] = {
    {"TrustedThroughItsCa", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "localhost",
     true, nullptr, nullptr},
    {"NameWithTheFinalDot", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "localhost.",
     true, nullptr, nullptr},
    {"Ipv4Address", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "127.0.0.1", true,
     nullptr, nullptr},
    {"Ipv6Address", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "::1", true, nullptr,
     nullptr},
    {"Ipv6AddressInBrackets", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "[::1]",
     true, nullptr, nullptr},
    {"ChainSentFromTheCertificateFile", &TlsTestFiles::chained, &TlsTestFiles::chainedKey, &TlsTestFiles::ca,
     "localhost", true, nullptr, nullptr},
    {"SelfSignedAndTrusted", &TlsTestFiles::selfSigned, &TlsTestFiles::selfSignedKey,
     &TlsTestFiles::selfSigned, "localhost", true, nullptr, nullptr},
    {"SelfSigned", &TlsTestFiles::selfSigned, &TlsTestFiles::selfSignedKey, nullptr, "localhost", true,
     "self-signed certificate", "the peer refused the handshake (alert: unknown CA)"},
    {"IssuerUnknown", &TlsTestFiles::server, &TlsTestFiles::serverKey, nullptr, "localhost", true,
     "unable to get local issuer certificate", "the peer refused the handshake (alert: unknown CA)"},
    {"Expired", &TlsTestFiles::expired, &TlsTestFiles::expiredKey, &TlsTestFiles::ca, "localhost", true,
     "certificate has expired", "the peer refused the handshake (alert: certificate expired)"},
    {"OtherHostName", &TlsTestFiles::otherHost, &TlsTestFiles::otherHostKey, &TlsTestFiles::ca, "localhost",
     true, "hostname mismatch", "the peer refused the handshake (alert: bad certificate)"},
    {"OtherAddress", &TlsTestFiles::server, &TlsTestFiles::serverKey, &TlsTestFiles::ca, "127.0.0.2", true,
     "IP address mismatch", "the peer refused the handshake (alert: bad certificate)"},
    {"CheckOffSelfSigned", &TlsTestFiles::selfSigned, &TlsTestFiles::selfSignedKey, nullptr, "localhost",
     false, nullptr, nullptr},
    {"CheckOffExpiredForAnotherHost", &TlsTestFiles::expired, &TlsTestFiles::expiredKey, nullptr,
     "other.example", false, nullptr, nullptr},
};

class TlsTrustTest : public ::testing::TestWithParam<TrustCase>
{};

// Runs one whole handshake per table row and looks at both ends: the client must give the exact
// reason, and the server must learn of it from the alert alone.
TEST_P(TlsTrustTest, TheServersCertificateIsCheckedAsABrowserDoes)
{
    const TlsTestFiles& files = TestFiles();
    const TrustCase& c = GetParam();
    TlsSettings settings;
    // A null pointer to a member must not be applied to files, so that case is turned into an
    // empty string first.
    settings.trustedCertificates = c.trusted ? files.*c.trusted : std::string();
    settings.checkServerCertificate = c.check;
    TlsPair pair(ClientContext(settings), ServerContext(ServerSettings(files.*c.certificate, files.*c.key)),
                 c.address);
    pair.Exchange();

    if (!c.reason) {
        ASSERT_EQ(pair.client->state(), State::open) << pair.client->Failure();
        EXPECT_EQ(pair.server->state(), State::open) << pair.server->Failure();
        EXPECT_EQ(pair.client->ProtocolText(), kTls13);
        // An open session does not prove a checked certificate. With checking off the handshake
        // succeeds, but the session must report false here and say so in CheckText.
        EXPECT_EQ(pair.client->PeerCertificateChecked(), c.check);
        EXPECT_EQ(pair.client->CheckText(),
                  c.check ? "" : "the server's certificate was not checked (checking is off)");
        return;
    }
    ASSERT_EQ(pair.client->state(), State::failed);
    // For the row Expired this gives "the server's certificate is not trusted (certificate has
    // expired); SHA-256 " and then the fingerprint of the certificate the server showed.
    EXPECT_EQ(pair.client->Failure(), std::string("the server's certificate is not trusted (") + c.reason +
                                          "); SHA-256 " + FingerprintOf(files.*c.certificate));
    // The client's alert told the server why.
    EXPECT_EQ(pair.server->state(), State::failed);
    EXPECT_EQ(pair.server->Failure(), c.serverSaw);
    // In TLS 1.3 the version and cipher are settled before the certificate arrives, so the empty
    // text shows that a session which failed later does not report them.
    EXPECT_EQ(pair.client->ProtocolText(), "");
}

// The row's name becomes the last part of the test's name. Googletest accepts only letters, digits
// and underscores there, and the names must differ within the table.
INSTANTIATE_TEST_SUITE_P(Certificates, TlsTrustTest, ::testing::ValuesIn(kTrustCases),
                         [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST(TlsSessionTest, EachSideDescribesTheOthersCertificateInOneLine)
{
    const TlsTestFiles& files = TestFiles();
    TlsSettings clientSettings;
    clientSettings.trustedCertificates = files.ca;
    clientSettings.clientCertificate = files.client;
    clientSettings.clientKey = files.clientKey;
    // The CA given to the server as its third setting is what it checks the client's certificate
    // against. The client trusts the same CA for the server's.
    TlsPair pair(ClientContext(clientSettings),
                 ServerContext(ServerSettings(files.server, files.serverKey, files.ca), Asked::require));
    pair.Exchange();
    // In TLS 1.3 the server finishes last, after the client's certificate and final message, so an
    // open server means that both descriptions can be read.
    ASSERT_EQ(pair.server->state(), State::open) << pair.server->Failure();

    // RFC 2253: the most significant part last, a comma in a value and
    // bytes beyond ASCII escaped.
    EXPECT_EQ(
        pair.client->PeerCertificateText(),
        "Server certificate: subject CN=localhost,O=M\\C3\\BCller\\, Test & Co; issuer CN=Quillon Test CA; "
        "valid from 2020-01-01 00:00:00 UTC to 2049-12-31 23:59:59 UTC; SHA-256 " +
            FingerprintOf(files.server));
    const std::string clientLine = pair.server->PeerCertificateText();
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test. The text compared stops before the dates, so the client certificate's validity is not
    // pinned.
    EXPECT_EQ(clientLine.rfind(
                  "Client certificate: subject CN=Test Client; issuer CN=Quillon Test CA; valid from ", 0),
              0u)
        << clientLine;
    // 31 pairs of hex digits followed by a colon and one last pair without: the 32 bytes of a
    // SHA-256 digest, at the end of the line.
    EXPECT_TRUE(std::regex_search(clientLine, std::regex("; SHA-256 ([0-9A-F]{2}:){31}[0-9A-F]{2}$")))
        << clientLine;
    EXPECT_NE(clientLine.find(FingerprintOf(files.client)), std::string::npos);
    EXPECT_EQ(pair.server->ProtocolText(), kTls13);
    EXPECT_TRUE(pair.server->PeerCertificateChecked());
    EXPECT_EQ(pair.server->CheckText(), "");
}

// ------------------------------------------------------ client certificates

struct ClientCertificateCase
{
    const char* name;
    Asked asked;
    File certificate; // null: the client has none
    File key;
    // Compared as the start of the line only, so a row can stop after the subject.
    const char* serverLine; // the server's PeerCertificateText when open
    // For a row with a certificate the test appends its fingerprint, so the text must end just
    // where the fingerprint begins. For a row without one it is the whole message.
    const char* failure;    // the server's failure, or null
    const char* clientSaw;  // the client's failure then
    const char* checkText;  // the server's CheckText when open
};

// The rows cross what the server asks with what the client has. The stranger's self-signed
// certificate appears twice, because the same failed check must end the handshake under require
// and only leave a remark under request.
const ClientCertificateCase kClientCertificateCases[] = {
    {"NotAskedNotSent", Asked::none, &TlsTestFiles::client, &TlsTestFiles::clientKey,
     "The client sent no certificate", nullptr, nullptr, ""},
    {"AskedNoneThere", Asked::request, nullptr, nullptr, "The client sent no certificate", nullptr, nullptr,
     ""},
    {"AskedAndSent", Asked::request, &TlsTestFiles::client, &TlsTestFiles::clientKey,
     "Client certificate: subject CN=Test Client", nullptr, nullptr, ""},
    {"RequiredAndSent", Asked::require, &TlsTestFiles::client, &TlsTestFiles::clientKey,
     "Client certificate: subject CN=Test Client", nullptr, nullptr, ""},
    {"RequiredNoneThere", Asked::require, nullptr, nullptr, nullptr,
     "the client sent no certificate, and one is required (peer did not return a certificate)",
     "the peer ended the connection (alert: certificate required)", ""},
    // Asked for only: an untrusted certificate is let in, and said so.
    {"AskedAndSentByAStranger", Asked::request, &TlsTestFiles::strangerClient,
     &TlsTestFiles::strangerClientKey, "Client certificate: subject CN=Stranger Client", nullptr, nullptr,
     "the client's certificate is not trusted (self-signed certificate); let in all the same, as the server "
     "asks for a client certificate but does not require one"},
    {"RequiredAndSentByAStranger", Asked::require, &TlsTestFiles::strangerClient,
     &TlsTestFiles::strangerClientKey, nullptr,
     "the client's certificate is not trusted (self-signed certificate); SHA-256 ",
     "the peer ended the connection (alert: unknown CA)", ""},
};

class TlsClientCertificateTest : public ::testing::TestWithParam<ClientCertificateCase>
{};

TEST_P(TlsClientCertificateTest, TheServerAsksChecksAndReports)
{
    const TlsTestFiles& files = TestFiles();
    const ClientCertificateCase& c = GetParam();
    TlsSettings clientSettings;
    clientSettings.trustedCertificates = files.ca;
    // With a null certificate the key is null too, and neither may be applied to files. The
    // client's settings then keep both empty.
    if (c.certificate) {
        clientSettings.clientCertificate = files.*c.certificate;
        clientSettings.clientKey = files.*c.key;
    }
    TlsPair pair(ClientContext(clientSettings),
                 ServerContext(ServerSettings(files.server, files.serverKey, files.ca), c.asked));
    pair.Exchange();
    if (c.failure) {
        ASSERT_EQ(pair.server->state(), State::failed);
        std::string expected = c.failure;
        // RequiredNoneThere has no certificate to name, so its message is compared without a
        // fingerprint. RequiredAndSentByAStranger gets one.
        if (c.certificate)
            expected += FingerprintOf(files.*c.certificate);
        EXPECT_EQ(pair.server->Failure(), expected);
        // In TLS 1.3 the client is done before the server has read its
        // certificate; the server's alert ends it at its next read.
        EXPECT_EQ(pair.client->state(), State::failed);
        EXPECT_EQ(pair.client->Failure(), c.clientSaw);
        return;
    }
    ASSERT_EQ(pair.server->state(), State::open) << pair.server->Failure();
    const std::string line = pair.server->PeerCertificateText();
    EXPECT_EQ(line.rfind(c.serverLine, 0), 0u) << line;
    // "Checked" means that a check was made, not that it was passed. AskedAndSentByAStranger
    // expects true here and the bad result in CheckText. NotAskedNotSent has a certificate and
    // AskedNoneThere was asked for one, but both expect false, as no certificate reached the
    // server.
    EXPECT_EQ(pair.server->PeerCertificateChecked(), c.certificate && c.asked != Asked::none);
    EXPECT_EQ(pair.server->CheckText(), c.checkText);
}

INSTANTIATE_TEST_SUITE_P(Asked, TlsClientCertificateTest, ::testing::ValuesIn(kClientCertificateCases),
                         [](const ::testing::TestParamInfo<ClientCertificateCase>& info) {
                             return info.param.name;
                         });

// ------------------------------------------------------------ the bytes

TEST(TlsSessionTest, TenMegabytesEachWayByteForByteInBlocksOfAtMost2048)
{
    OpenPair pair;
    // Different seeds for the two directions, so bytes that came back to their own sender would
    // not pass for the other side's.
    const std::string up = RandomBytes(size_t{10} * 1024 * 1024, 1);
    const std::string down = RandomBytes(size_t{10} * 1024 * 1024, 2);
    // Both sides hand in everything before any byte moves, so the two streams cross during one
    // Exchange and neither waits for the other to finish.
    ASSERT_TRUE(pair.client->Send(up));
    ASSERT_TRUE(pair.server->Send(down));
    pair.Exchange();
    // The comparison is made inside EXPECT_TRUE so that a failure prints two sizes. EXPECT_EQ
    // would print the strings, ten megabytes each.
    EXPECT_TRUE(pair.serverReceived == up) << pair.serverReceived.size() << " bytes of " << up.size();
    EXPECT_TRUE(pair.clientReceived == down) << pair.clientReceived.size() << " bytes of " << down.size();
    // Equality, not "at most": the limit must be kept, and blocks must also be filled up to it.
    EXPECT_EQ(pair.largestBlock, 2048u);
}

TEST(TlsSessionTest, EveryByteValueAndEmptySendsArriveAsSent)
{
    OpenPair pair;
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // An empty send counts as a success, and the comparison below shows that it adds nothing to
    // what the server receives.
    EXPECT_TRUE(pair.client->Send(""));
    // The string starts with a zero byte, so anything on the way that took it for a C string would
    // deliver nothing.
    EXPECT_TRUE(pair.client->Send(all));
    EXPECT_TRUE(pair.server->Send(all + all));
    pair.Exchange();
    EXPECT_EQ(pair.serverReceived, all);
    EXPECT_EQ(pair.clientReceived, all + all);
}

TEST(TlsSessionTest, BytesHandedInDuringTheHandshakeGoOutOnceOpen)
{
    const TlsTestFiles& files = TestFiles();
    TlsPair pair(ClientContext(Trusting(files.ca)),
                 ServerContext(ServerSettings(files.server, files.serverKey)));
    // Nothing has been exchanged yet, so there are no keys for these bytes. Send must accept them
    // and keep them, in order, until the handshake is done.
    ASSERT_EQ(pair.client->state(), State::handshaking);
    EXPECT_TRUE(pair.client->Send("early "));
    EXPECT_TRUE(pair.client->Send("bytes"));
    pair.Exchange();
    EXPECT_EQ(pair.serverReceived, "early bytes");
}

TEST(TlsSessionTest, TheCloseReachesThePeerAndEndsSending)
{
    OpenPair pair;
    EXPECT_TRUE(pair.client->Send("last words"));
    pair.client->Close();
    // True before Exchange has moved a byte: it says that the session has made its close, not that
    // the peer has it. The text handed in earlier must still go out ahead of it.
    EXPECT_TRUE(pair.client->CloseSent());
    EXPECT_FALSE(pair.client->Send("after the close"));
    pair.Exchange();
    EXPECT_EQ(pair.serverReceived, "last words");
    EXPECT_EQ(pair.server->state(), State::closedByPeer);
    // The peer's close ends this side's sending too, although the server has not closed yet
    // itself.
    EXPECT_FALSE(pair.server->Send("to a closed peer"));

    // The server closes in turn; the client sees it.
    EXPECT_EQ(pair.client->state(), State::open);
    // A session in closedByPeer can still make its own close. The client's state changes only when
    // that arrives, because its own earlier Close left it open.
    pair.server->Close();
    pair.Exchange();
    EXPECT_EQ(pair.client->state(), State::closedByPeer);
    EXPECT_EQ(pair.client->Failure(), "");
}

TEST(TlsSessionTest, TheConnectionsEndWithoutTheTlsCloseIsAFailure)
{
    {
        OpenPair pair;
        pair.server->Send("before the end");
        std::string piece;
        // Moves bytes from the server to the client by hand, until TakeOutgoing has no more to
        // give. FeedEnd then stands for a connection that ended without the server's Close.
        while (pair.server->TakeOutgoing(piece))
            pair.client->Feed(piece);
        pair.client->FeedEnd();
        // What came before the end is still there.
        EXPECT_EQ(TakeAllReceived(*pair.client, 2048), "before the end");
        EXPECT_EQ(pair.client->state(), State::failed);
        EXPECT_EQ(pair.client->Failure(),
                  "the peer closed the connection without a TLS close (close_notify)");
    }
    {
        // After the peer's close, the connection's end changes nothing.
        OpenPair pair;
        pair.client->Close();
        pair.Exchange();
        // The same call that failed the session above. Here the peer's close came first, so the
        // state and its meaning of a proper end must stay.
        pair.server->FeedEnd();
        EXPECT_EQ(pair.server->state(), State::closedByPeer);
    }
}

TEST(TlsSessionTest, APeerThatLeavesDuringTheHandshakeIsSaidSo)
{
    const TlsTestFiles& files = TestFiles();
    const TlsContext client = ClientContext(Trusting(files.ca));
    const TlsContext server = ServerContext(ServerSettings(files.server, files.serverKey));

    // The server has half the client's first message.
    TlsPair first(client, server);
    std::string hello;
    ASSERT_TRUE(first.client->TakeOutgoing(hello));
    // Half a message is no error in itself, as more could follow. Only FeedEnd turns the waiting
    // into a failure.
    first.server->Feed(hello.substr(0, hello.size() / 2));
    first.server->FeedEnd();
    EXPECT_EQ(first.server->state(), State::failed);
    EXPECT_EQ(first.server->Failure(), "the peer closed the connection during the handshake");

    // The client has the server's first flight only.
    TlsPair second(client, server);
    ASSERT_TRUE(second.client->TakeOutgoing(hello));
    second.server->Feed(hello);
    std::string flight;
    ASSERT_TRUE(second.server->TakeOutgoing(flight));
    // Without its last byte the record at the end of the piece is incomplete and cannot be
    // decrypted, so the client has to keep waiting. This holds it in the handshake for the FeedEnd
    // below.
    second.client->Feed(flight.substr(0, flight.size() - 1));
    EXPECT_EQ(second.client->state(), State::handshaking);
    second.client->FeedEnd();
    EXPECT_EQ(second.client->state(), State::failed);
    EXPECT_EQ(second.client->Failure(), "the peer closed the connection during the handshake");
}

// ------------------------------------------------------- bad input

struct BadInputCase
{
    const char* name;
    bool toClient; // after its first message; else to a new server
    // A std::string with its length given, since several rows contain zero bytes. From a plain
    // literal, ClientHelloOfTwoBytes would keep only the three bytes before its first zero instead
    // of eleven.
    std::string bytes;
    const char* failure; // null: any one line
};

// The rows of random bytes use fixed seeds, so a failure can be repeated, but they pin no reason,
// as that depends on where the bytes first go wrong. They call RandomBytes during static
// initialization, so it must not depend on globals that another source file sets up.
const BadInputCase kBadInputCases[] = {
    {"PlainTextToTheServer", false, "hello\r\n", "the peer does not speak TLS (wrong version number)"},
    {"HttpToTheServer", false, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n",
     "the peer does not speak TLS (http request)"},
    {"HttpToTheClient", true, "HTTP/1.1 400 Bad Request\r\n\r\n",
     "the peer does not speak TLS (wrong version number)"},
    {"RecordLongerThanTlsAllows", false, std::string("\x16\x03\x01\xff\xff", 5),
     "the peer sent a record longer than TLS allows (packet length too long)"},
    {"RecordLongerThanTlsAllowsToTheClient", true, std::string("\x16\x03\x03\x48\x01", 5),
     "the peer sent a record longer than TLS allows (packet length too long)"},
    {"FatalAlertToTheClient", true, std::string("\x15\x03\x03\x00\x02\x02\x28", 7),
     "the peer refused the handshake (alert: handshake failure)"},
    {"ClientHelloOfTwoBytes", false, std::string("\x16\x03\x01\x00\x06\x01\x00\x00\x02\x03\x03", 11),
     "the handshake failed (length mismatch)"},
    {"ApplicationDataBeforeTheHandshake", false, std::string("\x17\x03\x03\x00\x05hello", 10),
     "the handshake failed (unexpected message)"},
    {"CloseDuringTheHandshake", true, std::string("\x15\x03\x03\x00\x02\x01\x00", 7),
     "the peer ended the handshake with a TLS close (close_notify)"},
    {"RandomBytesToTheServer", false, RandomBytes(4096, 3), nullptr},
    {"RandomBytesToTheClient", true, RandomBytes(4096, 4), nullptr},
};

class TlsBadInputTest : public ::testing::TestWithParam<BadInputCase>
{};

TEST_P(TlsBadInputTest, FailsWithOneReason)
{
    const TlsTestFiles& files = TestFiles();
    const BadInputCase& c = GetParam();
    TlsPair pair(ClientContext(Trusting(files.ca)),
                 ServerContext(ServerSettings(files.server, files.serverKey)));
    TlsSession& victim = c.toClient ? *pair.client : *pair.server;
    std::string piece;
    // Draws out the client's first message and drops it. A client under test is then waiting for
    // the server's answer, and a server under test has received nothing yet.
    while (pair.client->TakeOutgoing(piece)) {
    }
    // Byte by byte: a record header alone is enough to fail on, without
    // waiting for (or keeping) a body of the length it claims.
    for (const char byte : c.bytes) {
        victim.Feed(&byte, 1);
        if (victim.state() == State::failed)
            break;
    }
    ASSERT_EQ(victim.state(), State::failed);
    if (c.failure) {
        EXPECT_EQ(victim.Failure(), c.failure);
    }
    EXPECT_FALSE(victim.Failure().empty());
    EXPECT_EQ(victim.Failure().find('\n'), std::string::npos) << victim.Failure();
    // What comes after is dropped; the session stays failed.
    victim.Feed(c.bytes);
    EXPECT_EQ(victim.state(), State::failed);
    EXPECT_FALSE(victim.Send("x"));
}

INSTANTIATE_TEST_SUITE_P(Peers, TlsBadInputTest, ::testing::ValuesIn(kBadInputCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST(TlsSessionTest, RandomBytesNeverLeaveASessionStuckOrSpeechless)
{
    const TlsTestFiles& files = TestFiles();
    const TlsContext client = ClientContext(Trusting(files.ca));
    const TlsContext server = ServerContext(ServerSettings(files.server, files.serverKey));
    // Fixed seed, and the remainder operator in place of a standard distribution, whose results
    // may differ between libraries. The choices of kind, length and place are thus meant to
    // repeat, though the client's first message still contains random bytes of its own.
    std::mt19937 random(5);
    // The kind of input follows round % 3 and the side that gets it round % 4, so twelve rounds in
    // a row cover the combinations. Round 0 sends random bytes to the client, round 1 a cut first
    // message plus random bytes to the server, round 4 the same mix to the client.
    for (int round = 0; round < 300; ++round) {
        TlsPair pair(client, server);
        std::string hello;
        pair.client->TakeOutgoing(hello);
        // Random bytes alone, after a valid start, or a valid first message
        // with a few bytes changed.
        std::string bytes = RandomBytes(1 + random() % 3000, static_cast<unsigned>(round));
        // The part kept is 0 to size - 1 bytes long, so the message is cut short before the random
        // bytes begin.
        if (round % 3 == 1)
            bytes.insert(0, hello, 0, random() % hello.size());
        if (round % 3 == 2) {
            bytes = hello;
            for (int change = 0; change < 3; ++change) {
                // Starts after the five bytes of the record header, which keeps the record's type
                // and length right. The damage then reaches the code that reads the message
                // inside, and does not stop at the header.
                char& byte = bytes[5 + random() % (bytes.size() - 5)];
                // Adds 1 to 255, which modulo 256 cannot give the same value back. For example,
                // 0x10 plus 255 becomes 0x0F.
                byte = static_cast<char>(byte + 1 + random() % 255);
            }
        }
        TlsSession& victim = round % 4 == 0 ? *pair.client : *pair.server;
        victim.Feed(bytes);
        // Some inputs are no error yet: a first message changed only in its random field is still
        // valid, and a long record may be waiting for its rest. The end of the connection must
        // fail those as well, so that no round leaves a session waiting.
        victim.FeedEnd();
        ASSERT_EQ(victim.state(), State::failed) << "round " << round;
        EXPECT_FALSE(victim.Failure().empty());
        EXPECT_EQ(victim.Failure().find('\n'), std::string::npos) << victim.Failure();
    }
}

TEST(TlsSessionTest, TamperedRecordsOnAnOpenConnectionFailIt)
{
    OpenPair pair;
    pair.client->Send("authentic");
    std::string record;
    ASSERT_TRUE(pair.client->TakeOutgoing(record));
    record[record.size() - 1] ^= 1; // the record's authentication tag
    pair.server->Feed(record);
    // Nothing of the damaged record may be handed on, since its text is not authentic. The failure
    // is expected only after this read has come back empty.
    EXPECT_EQ(TakeAllReceived(*pair.server, 2048), "");
    EXPECT_EQ(pair.server->state(), State::failed);
    EXPECT_EQ(pair.server->Failure(), "the connection failed (decryption failed or bad record mac)");
}

// ---------------------------------------------------------- the address

struct NameCase
{
    // The address as a user might type it, with blanks, brackets, a zone or a final dot.
    const char* typed;
    // What a certificate is compared with. Brackets and the zone after % are left out, because a
    // certificate holds an address only as its bytes.
    const char* checked;
    bool ipAddress;
};

TEST(TlsPeerNameTest, TheAddressTypedIsCheckedAsAnAddressOrAName)
{
    const NameCase cases[] = {
        {"localhost", "localhost", false},
        {" device.local ", "device.local", false},
        {"device.local.", "device.local", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"::1", "::1", true},
        {"[::1]", "::1", true},
        {"fe80::1%eth0", "fe80::1", true},
        {"[fe80::1%2]", "fe80::1", true},
        {"300.1.1.1", "300.1.1.1", false},
        {"1.2.3", "1.2.3", false},
    };
    for (const NameCase& c : cases) {
        const PeerName name = PeerNameOf(c.typed);
        EXPECT_EQ(name.text, c.checked) << c.typed;
        EXPECT_EQ(name.ipAddress, c.ipAddress) << c.typed;
    }
}

TEST(TlsSessionTest, OnlyHostNamesAreSentAsTheServerName)
{
    const TlsContext context = ClientContext(TlsSettings());
    std::string hello;
    // The client's first message is not encrypted, so the server name can be looked for in its
    // bytes. The session is a temporary that ends with this statement, and hello keeps the
    // message.
    ASSERT_TRUE(TlsSession::Client(context, "device.example")->TakeOutgoing(hello));
    EXPECT_NE(hello.find("device.example"), std::string::npos);
    ASSERT_TRUE(TlsSession::Client(context, "127.0.0.1")->TakeOutgoing(hello));
    // TLS allows only host names in this field, so for an address it must be left out, while the
    // certificate is still checked against the address.
    EXPECT_EQ(hello.find("127.0.0.1"), std::string::npos);

    // A single blank leaves nothing once trimmed. The session still comes back as an object,
    // already failed, so callers learn of it through state() and Failure() and not through a null
    // pointer.
    const auto empty = TlsSession::Client(context, " ");
    EXPECT_EQ(empty->state(), State::failed);
    EXPECT_EQ(empty->Failure(), "the server's address is not a host name or IP address");
}

TEST(TlsSessionTest, ASessionOfTheWrongSideFailsAtOnce)
{
    const TlsContext client = ClientContext(TlsSettings());
    // A context made for the client is given to the server side. The mismatch must show when the
    // session is made, before any byte is fed.
    const auto server = TlsSession::Server(client);
    EXPECT_EQ(server->state(), State::failed);
    EXPECT_EQ(server->Failure(), "no TLS context for the server side");
    const auto none = TlsSession::Client(TlsContext(), "localhost");
    EXPECT_EQ(none->Failure(), "no TLS context for the client side");
    std::string piece;
    // A session that failed at its creation has nothing to send, so a loop that drains it ends at
    // once.
    EXPECT_FALSE(none->TakeOutgoing(piece));
}

} // namespace
