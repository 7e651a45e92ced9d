// The roles over TLS, as both front ends run them, against OpenSSL's own
// s_server and s_client and against plain TCP peers, on 127.0.0.1 with the
// certificates the tests make.
#include "ConsoleLoop.h"
#include "EngineTestKit.h"
#include "OpenSslProcess.h"
#include "Peers.h"
#include "TlsLink.h"
#include "TlsTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "SystemStoreCertificate.h"
#endif

namespace fs = std::filesystem;

namespace {

// Runs the engine's client and server roles over TLS and judges them by what they log, report and
// transfer. The client role connects to an SServer process through ConnectTo, while the server
// role starts through ListenOverTls and meets s_client or a bare Peer. The engine works through an
// event loop, so after each action a test must wait with TickUntil or LoopUntil before it looks at
// the log, the reports or the child process's files. Those files and the pairs of certificate and
// key all live under the one test folder returned here.
std::string Folder()
{
    return TestFiles().folder;
}

// `openssl s_server` on a free port, ready for connections; what it
// receives goes to its standard output file, the TLS messages to `messages`.
struct SServer
{
    // The three initializers build on each other: the port goes into the name, and the name into
    // the path of the message file. The number also keeps the output files of servers on different
    // ports apart.
    SServer(const std::string& certificate, const std::string& key, std::vector<std::string> extra = {})
        : port(FreeLoopbackPort()),
          name("engine-s_server-" + std::to_string(port)),
          messages(Folder() + "/" + name + ".msg")
    {
        // With -quiet the standard output holds just the bytes received, so tests can compare the
        // whole file with what was sent. It also stops s_server from taking letters at the start
        // of an input line as commands, which random input would trigger sooner or later. The
        // -msgfile option keeps the -msg trace out of that output.
        std::vector<std::string> arguments{"s_server", "-accept",   "127.0.0.1:" + std::to_string(port),
                                           "-cert",    certificate, "-key",
                                           key,        "-quiet",    "-msg",
                                           "-msgfile", messages};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process = std::make_unique<OpenSslProcess>(arguments, Folder(), name);
        // The wait is tried only for a process that started; otherwise it would wait for a port
        // that nobody opens.
        ready = process->started() && WaitForListener(port);
    }

    // Members are initialized in the order of declaration, so port must stay before name, and name
    // before messages.
    int port;
    std::string name;
    std::string messages;
    // Held by pointer because the process can be started only once the constructor's body has put
    // the argument list together.
    std::unique_ptr<OpenSslProcess> process;
    bool ready = false;
};

// Adds the TLS set-up to EngineTest, whose engine, log and reports the tests use. Without an
// openssl program these tests are skipped, not failed.
class EngineTlsTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // Only whether the program starts counts here; what it prints is not looked at. A skip in
        // SetUp keeps GoogleTest from running the test body.
        if (!OpenSslProcess({"version"}, Folder(), "engine-version").started())
            GTEST_SKIP() << "the openssl program cannot be started here";
        // The server role keeps the certificate it makes in this folder, and one test expects a
        // newly made one. The port number in the name keeps the pair apart from those of other
        // tests.
        pairFolder = Folder() + "/pair-" + std::to_string(FreeLoopbackPort());
        engine.SetTlsPairFolder(pairFolder);
    }
    // Connects over TLS to `server` by `host`, with `settings`.
    void ConnectTo(const SServer& server, const TlsSettings& settings, const char* host = "127.0.0.1")
    {
        // A failed ASSERT_ leaves this helper but not the test that called it. The caller goes on
        // to its own wait, which then fails as well.
        ASSERT_TRUE(server.ready) << server.process->Err();
        engine.SetTlsSettings(settings);
        ASSERT_TRUE(engine.Connect(host, wxString::Format("%d", server.port), Engine::Transport::tls));
    }
    // True means that the engine took the request and that its preparation has ended, with or
    // without a role. A caller that needs the role to be running must look at CurrentRole or at
    // the status too.
    bool ListenOverTls(int port, const TlsSettings& settings)
    {
        engine.SetTlsSettings(settings);
        return engine.Listen([] { return wxString("127.0.0.1"); }, wxString::Format("%d", port),
                             Engine::Transport::tls) &&
               LoopUntil([&] { return engine.CurrentRole() != nullptr || !engine.Preparing(); });
    }
    // Leaves the other settings at their defaults, under which the server's certificate is
    // checked.
    static TlsSettings Trusting(const std::string& ca)
    {
        TlsSettings settings;
        settings.trustedCertificates = ca;
        return settings;
    }
    // For lines whose end varies, such as a fingerprint or a system's wording. Each comparison
    // adds 0 or 1 to the count.
    int LinesStartingWith(const wxString& start) const
    {
        int count = 0;
        for (const wxString& line : log.lines)
            count += line.StartsWith(start);
        return count;
    }

    std::string pairFolder;
};

} // namespace

// The check passes; both ways the bytes are as sent; Disconnect sends the
// TLS close before the socket closes.
TEST_F(EngineTlsTest, ClientRoleTalksToATrustedServerAndClosesWithATlsClose)
{
    const TlsTestFiles& files = TestFiles();
    SServer server(files.server, files.serverKey);
    // The certificate must fit the name connected to, so this goes by "localhost" and not by the
    // address.
    ConnectTo(server, Trusting(files.ca), "localhost");
    ASSERT_TRUE(TickUntil([&] { return reports.peers == 1; })) << log.Text();
    EXPECT_EQ(reports.status,
              "Connected as client to server localhost:" + std::to_string(server.port) + " over TLS");
    EXPECT_TRUE(log.Has("Connection established"));
    // Pins the exact pair that the two sides agree on, so a change in either side's protocol or
    // cipher preferences shows up here.
    EXPECT_TRUE(log.Has("TLS: TLS 1.3, cipher TLS_AES_256_GCM_SHA384")) << log.Text();
    EXPECT_EQ(LinesStartingWith("TLS: Server certificate: subject CN=localhost"), 1) << log.Text();
    EXPECT_EQ(LinesStartingWith("Warning: TLS:"), 0);

    // 3 << 20 is 3,145,728 bytes. A TLS record carries at most 16,384 bytes of data, so each
    // direction needs at least 192 records, and both directions are busy at once.
    const std::string up = RandomBytes(3 << 20, 1);
    ASSERT_TRUE(engine.Writer().Send(engine.Target(), up));
    const std::string down = RandomBytes(3 << 20, 2);
    server.process->Input(down);
    // The sizes are compared with >= so that surplus bytes end the wait and fail the comparison
    // below, instead of running into the time limit.
    ASSERT_TRUE(TickUntil(
        [&] {
            return FileSize(server.process->outPath()) >= up.size() && reports.received.size() >= down.size();
        },
        60000))
        << FileSize(server.process->outPath()) << " and " << reports.received.size();
    // The comparison sits inside EXPECT_TRUE so that a mismatch prints the short message and not
    // megabytes of random bytes.
    EXPECT_TRUE(ReadWhole(server.process->outPath()) == up) << "the bytes up, as sent";
    EXPECT_TRUE(reports.received == down) << "the bytes down, as decrypted";

    engine.Disconnect();
    // The trace is written by another process in its own time, so the file is read again until the
    // alert turns up.
    EXPECT_TRUE(LoopUntil([&] {
        return ReadWhole(server.messages).find("close_notify") != std::string::npos;
    })) << "s_server saw our TLS close";
}

// One server that must be refused. The files are given as pointers to members, so listing the
// cases needs no certificates; the test applies them to TestFiles() when it runs.
struct RefusalCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string TlsTestFiles::*certificate;
    std::string TlsTestFiles::*key;
    const char* host;
    // The text between the parentheses of the log line, compared to the letter.
    const char* reason;
};

class EngineTlsRefusalTest : public EngineTlsTest, public ::testing::WithParamInterface<RefusalCase>
{};

// A server the check refuses: one line with the reason and the fingerprint,
// said once however often the attempt is made again.
TEST_P(EngineTlsRefusalTest, ARefusedServerIsSaidOnceWithItsFingerprint)
{
    const TlsTestFiles& files = TestFiles();
    const RefusalCase& c = GetParam();
    // The dot binds tighter than .*, so this reads as files.*(c.certificate): the case picks the
    // member and the files supply its value.
    SServer server(files.*c.certificate, files.*c.key);
    ConnectTo(server, Trusting(files.ca), c.host);
    // The whole line is compared, with a fingerprint computed from the server's own certificate
    // file, so a line about another certificate would not match.
    const wxString line = "Error: TLS: the server's certificate is not trusted (" + wxString(c.reason) +
                          "); SHA-256 " + wxString(FingerprintOf(files.*c.certificate));
    ASSERT_TRUE(TickUntil([&] { return log.Has(line); })) << log.Text();
    const auto seen = [&] { return std::count(log.lines.begin(), log.lines.end(), line); };
    // Three more attempts, each refused the same way.
    const int attempts = LinesStartingWith("Error: TLS:");
    // The inner condition is never true, so each LoopUntil runs for its full time and lets the
    // connection and handshake events be handled between two ticks.
    for (int i = 0; i < 30; ++i) {
        engine.Tick();
        LoopUntil([] { return false; }, 20);
    }
    EXPECT_EQ(seen(), 1) << log.Text();
    // The count above would miss a repeat in other words; this one catches a further TLS error
    // line of whatever text.
    EXPECT_EQ(LinesStartingWith("Error: TLS:"), attempts);
    EXPECT_FALSE(log.Has("Connection established"));
    EXPECT_EQ(reports.peers, 0);
}

// The lambda supplies the last part of each test's name, as in
// Servers/EngineTlsRefusalTest.ARefusedServerIsSaidOnceWithItsFingerprint/Expired.
INSTANTIATE_TEST_SUITE_P(
    Servers, EngineTlsRefusalTest,
    ::testing::Values(RefusalCase{"SelfSigned", &TlsTestFiles::selfSigned, &TlsTestFiles::selfSignedKey,
                                  "127.0.0.1", "self-signed certificate"},
                      RefusalCase{"Expired", &TlsTestFiles::expired, &TlsTestFiles::expiredKey, "localhost",
                                  "certificate has expired"},
                      RefusalCase{"OtherHost", &TlsTestFiles::otherHost, &TlsTestFiles::otherHostKey,
                                  "localhost", "hostname mismatch"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Uses the same self-signed server that the SelfSigned case refuses, so the connection can come
// about only because the check is off. The price is a warning in the log.
TEST_F(EngineTlsTest, WithTheCheckOffEveryConnectionSaysSo)
{
    const TlsTestFiles& files = TestFiles();
    SServer server(files.selfSigned, files.selfSignedKey);
    TlsSettings settings;
    settings.checkServerCertificate = false;
    ConnectTo(server, settings);
    ASSERT_TRUE(TickUntil([&] { return reports.peers == 1; })) << log.Text();
    EXPECT_TRUE(log.Has("Warning: TLS: the server's certificate was not checked (checking is off)"));
}

TEST_F(EngineTlsTest, MutualTlsSendsTheClientCertificateWhenAsked)
{
    const TlsTestFiles& files = TestFiles();
    // The capital -Verify makes a client certificate compulsory, and -verify_return_error ends the
    // handshake when that certificate does not pass, instead of noting the error and going on.
    SServer server(files.server, files.serverKey,
                   {"-Verify", "1", "-CAfile", files.ca, "-verify_return_error"});
    TlsSettings settings = Trusting(files.ca);
    settings.clientCertificate = files.client;
    settings.clientKey = files.clientKey;
    ConnectTo(server, settings, "localhost");
    ASSERT_TRUE(TickUntil([&] { return reports.peers == 1; })) << log.Text() << server.process->Err();
    ASSERT_TRUE(engine.Writer().Send(engine.Target(), "mutual"));
    // The arrival of the text is the real proof. In TLS 1.3 a client finishes its side of the
    // handshake before the server has checked the client's certificate, so a reported peer alone
    // would not show that it was accepted.
    EXPECT_TRUE(TickUntil([&] { return ReadWhole(server.process->outPath()) == "mutual"; }));
}

// The server role with a certificate of its own making: made once, shown
// again at the next start; a client that trusts it talks both ways.
TEST_F(EngineTlsTest, ServerRoleMakesItsCertificateOnceAndServesTlsClients)
{
    const int port = FreeLoopbackPort();
    // Settings that name no certificate file are what make the role use a pair of its own from
    // pairFolder.
    ASSERT_TRUE(ListenOverTls(port, TlsSettings())) << log.Text();
    EXPECT_EQ(reports.status, "Listening as server (TLS)");
    const std::string certificate = (fs::path(pairFolder) / "tls-server-certificate.pem").string();
    // Computed only now because the file comes into being when the role starts.
    const wxString fingerprint = FingerprintOf(certificate);
    EXPECT_TRUE(log.Has("TLS: made a certificate for this host, kept in " + wxString::FromUTF8(certificate) +
                        "; SHA-256 " + fingerprint))
        << log.Text();

    // The certificate the role made serves as the client's only -CAfile. With -verify_return_error
    // the client gives up if that does not verify, so the text received below also shows that the
    // certificate can be trusted by itself.
    OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                           certificate, "-verify_return_error", "-quiet"},
                          Folder(), "engine-s_client-" + std::to_string(port));
    client.Input("hello over TLS");
    ASSERT_TRUE(LoopUntil([&] { return reports.received == "hello over TLS"; }, 20000))
        << log.Text() << client.Err();
    EXPECT_TRUE(log.Has("TLS: The client sent no certificate"));
    EXPECT_EQ(reports.status, "Connected to client 127.0.0.1 (TLS)");
    // SendOnce takes its text from this callback, so the callback has to be in place first.
    engine.SetMessageBox([] { return wxString("and back"); });
    engine.SendOnce();
    EXPECT_TRUE(LoopUntil([&] { return ReadWhole(client.outPath()) == "and back"; }));

    engine.Disconnect();
    ASSERT_TRUE(ListenOverTls(port, TlsSettings()));
    // The first start logs "made a certificate for this host", so its line cannot satisfy this
    // check. The same fingerprint shows that the pair was read back and not made anew.
    EXPECT_TRUE(log.Has("TLS: server certificate made for this host before, kept in " +
                        wxString::FromUTF8(certificate) + "; SHA-256 " + fingerprint));
}

// A client that does not speak TLS, and one that leaves in the middle of
// its handshake: one line each, and the server listens again.
TEST_F(EngineTlsTest, ServerRoleSaysInOneLineWhyAHandshakeFailedAndListensAgain)
{
    const TlsTestFiles& files = TestFiles();
    const int port = FreeLoopbackPort();
    TlsSettings settings;
    settings.serverCertificate = files.server;
    settings.serverKey = files.serverKey;
    ASSERT_TRUE(ListenOverTls(port, settings)) << log.Text();
    EXPECT_TRUE(log.Has("TLS: server certificate " + wxString::FromUTF8(files.server) + "; SHA-256 " +
                        wxString(FingerprintOf(files.server))));

    Peer plain = Peer::ConnectTo(port);
    // The first byte is 'G', 0x47, whereas a TLS handshake record starts with 0x16, so the server
    // can tell at once.
    ASSERT_TRUE(plain.Send("GET / HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(LoopUntil([&] { return LinesStartingWith("Error: TLS: the peer does not speak TLS") == 1; }))
        << log.Text();
    // The next peer must meet a server that listens again, not one still busy with dropping this
    // one.
    ASSERT_TRUE(LoopUntil([&] { return reports.status == "Listening as server (TLS)"; }));

    Peer leaving = Peer::ConnectTo(port);
    ASSERT_TRUE(LoopUntil([&] { return reports.status.StartsWith("Connected to client"); }));
    // The record header announces 0x0200, that is 512 bytes, and only one of them follows, so the
    // server is still waiting when the peer leaves. The length 6 is needed because the literal
    // holds a zero byte; without it the string would end after four bytes.
    ASSERT_TRUE(leaving.Send(std::string("\x16\x03\x01\x02\x00\x01", 6))); // a ClientHello's start
    leaving.Close();
    EXPECT_TRUE(LoopUntil([&] {
        return log.Has("Error: TLS: the peer closed the connection during the handshake");
    })) << log.Text();
    EXPECT_TRUE(LoopUntil([&] { return reports.status == "Listening as server (TLS)"; }));
    // The status names a client as soon as the TCP connection stands, but a peer is reported only
    // after the handshake, and neither caller got that far.
    EXPECT_EQ(reports.peers, 0) << "no peer to send to came";
    EXPECT_EQ(LinesStartingWith("Server: connection lost"), 0) << "one line each";
}

TEST_F(EngineTlsTest, AFileThatCannotBeUsedIsNamedAndTheRoleDoesNotStart)
{
    const TlsTestFiles& files = TestFiles();
    TlsSettings settings;
    settings.serverCertificate = files.server;
    settings.serverKey = files.passphraseKey;
    // ListenOverTls may return true here, since it also ends when preparation stops without a
    // role. Hence the role is part of the condition.
    EXPECT_FALSE(ListenOverTls(FreeLoopbackPort(), settings) && engine.CurrentRole());
    EXPECT_EQ(engine.CurrentRole(), nullptr);
    EXPECT_EQ(reports.failed, 1);
    EXPECT_EQ(LinesStartingWith("Error: TLS: Server key: " + wxString::FromUTF8(files.passphraseKey) +
                                " is protected by a passphrase"),
              1)
        << log.Text();
}

namespace {

// A TLS server of the test's own on a thread of its own: the session of the
// TLS layer over a real loopback connection, for where no openssl program
// can be started (under Wine).
class ThreadServer
{
public:
    explicit ThreadServer(TlsContext context)
        : m_context(std::move(context)),
          m_thread([this] { Serve(); })
    {}
    // Setting the flag ends whichever loop Serve is in. The join must come before the members are
    // destroyed, because the thread uses them to the end.
    ~ThreadServer()
    {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listener.port(); }
    // What the client sent, once it has come.
    std::string Received()
    {
        // Returns a copy made under the lock, as the server's thread may be assigning the string
        // at the same moment.
        std::lock_guard<std::mutex> reading(m_lock);
        return m_received;
    }

private:
    // Runs on m_thread and serves a single client: it polls for a caller, then keeps the TLS link
    // going until the destructor asks it to stop.
    void Serve()
    {
        Peer peer;
        while (!m_stop && !(peer = m_listener.TryAccept()).connected())
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a peer that polls for its caller
        // Reached without a peer when the stop came before a caller did.
        if (!peer.connected())
            return;
        const std::unique_ptr<TlsSession> session = TlsSession::Server(m_context);
        // Declared after the session and the peer it works on, so it is destroyed before them.
        TlsLink link(*session, peer);
        link.RunUntil(
            [&] {
                // The condition does two jobs each time it is asked: it publishes what has come so
                // far for Received, and it tells whether to stop.
                std::lock_guard<std::mutex> writing(m_lock);
                m_received = link.received();
                return m_stop.load();
            },
            60);
    }

    TlsContext m_context;
    Listener m_listener;
    // Guards m_received alone; m_stop is atomic and needs no lock.
    std::mutex m_lock;
    std::string m_received;
    std::atomic<bool> m_stop{false};
    // Must stay the last member: the thread starts in its initializer and uses the others at once,
    // so they have to exist by then.
    std::thread m_thread;
};

} // namespace

// The certificates the system trusts are trusted without a file of them:
// on Windows those of its certificate store, here a CA put in the current
// user's store for the test. Elsewhere the system's store is its own
// business; the test names what it proves and is skipped.
TEST_F(EngineTest, TheSystemsTrustedCertificatesNeedNoFile)
{
#ifndef _WIN32
    GTEST_SKIP() << "the system's trusted certificates are put in its certificate store on Windows only";
#else
    const TlsTestFiles& files = TestFiles();
    SystemStoreCertificate trusted(files.ca);
    ASSERT_TRUE(trusted.added()) << "the CA could not be put in the current user's store";
    if (!trusted.seenAfresh())
        GTEST_SKIP()
            << "this system's ROOT store does not keep what is added to it (Wine's is the host's list)";
    TlsSettings serverSettings;
    serverSettings.serverCertificate = files.server;
    serverSettings.serverKey = files.serverKey;
    TlsContext serverContext;
    TlsContext::ServerCertificate shown;
    std::string error;
    ASSERT_TRUE(
        TlsContext::ForServer(serverSettings, TlsContext::ServerOptions(), serverContext, shown, error))
        << error;
    // Takes the place of s_server, so this test needs no openssl program and can build on
    // EngineTest, which does not skip for want of one.
    ThreadServer server(serverContext);
    // Default settings name no file of trusted certificates but leave the check on, so the trust
    // can come only from the system's store.
    engine.SetTlsSettings(TlsSettings());
    ASSERT_TRUE(engine.Connect("127.0.0.1", wxString::Format("%d", server.port()), Engine::Transport::tls));
    ASSERT_TRUE(TickUntil([&] { return reports.peers == 1; }, 30000)) << log.Text();
    ASSERT_TRUE(engine.Writer().Send(engine.Target(), "trusted"));
    EXPECT_TRUE(TickUntil([&] { return server.Received() == "trusted"; }, 30000));
#endif
}
