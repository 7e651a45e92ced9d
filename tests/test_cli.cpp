// The console program as a process, without a display, against real peers
// on 127.0.0.1: its command line, its roles, how it ends and what it
// leaves in its files.
#include "OpenSslProcess.h"
#include "Peers.h"
#include "Program.h"
#include "TlsTestFiles.h"
#include "formats/LogRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Port(int port)
{
    return std::to_string(port);
}

// Reads in binary mode so that the bytes compare exactly on every platform, with no line-end
// translation. A file that cannot be opened gives an empty string, so a missing file shows up as a
// failed comparison in the caller.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a fresh folder, which is also where the started programs run: relative names
// such as capture.txt and the default ./log_messages.txt end up there. The tests tell outcomes
// apart by exit status: 0 for a requested end or a met --expect, 1 for an unmet one, 2 for refused
// input, 3 for a role that could not do its work.
class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        fs::path made;
        // create_directory returns false when the folder already exists, so another number is
        // drawn until a new one is made; two test processes running side by side therefore never
        // share a folder. Other failures, such as no permission, throw instead of looping.
        do
            made = fs::temp_directory_path() / ("quillon-cli-" + std::to_string(random()));
        while (!fs::create_directory(made));
        dir = made.string();
    }
    // Under Wine a handle of an ended program can keep the folder a moment
    // longer; a folder left in the temporary directory fails no test.
    void TearDown() override
    {
        // With an error_code argument remove_all reports a failure through it instead of throwing,
        // which would fail the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Starts the program with no display at all, as on a build server. Not
    // under Wine, which makes even the hidden windows that carry socket and
    // timer notices on Windows through its X display.
    std::unique_ptr<Program> Start(const std::vector<std::string>& arguments)
    {
#ifdef _WIN32
        return std::make_unique<Program>(dir, arguments, EnvironmentWith({}, {}));
#else
        return std::make_unique<Program>(dir, arguments, EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY"}));
#endif
    }
    // The stream is a temporary that is closed at the end of its statement, so the content is on
    // disk before a program is started on it. The returned path is the text to pass on the command
    // line and also the text to look for in messages that name the file.
    std::string Write(const std::string& name, const std::string& content)
    {
        const fs::path path = fs::path(dir) / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // Searches everything shown so far, not just what is new. A text that already appeared matches
    // at once, so a wait needs a text that only the awaited step produces.
    static bool Shows(const Program& program, const std::string& text)
    {
        return program.Out().find(text) != std::string::npos;
    }
    // Waits until `program` shows `text` on standard output.
    static bool WaitShows(const Program& program, const std::string& text)
    {
        return WaitFor([&] { return Shows(program, text); });
    }

    std::string dir;
};

// Reads from `peer` until `size` bytes came or the deadline passed.
std::string ReadFrom(Peer& peer, size_t size)
{
    // Gathers the bytes across polls, since one read may bring only part of an answer. The result
    // of the wait is ignored on purpose: after the deadline the caller compares what did come, and
    // the failure shows the partial bytes. More than `size` bytes can be returned too.
    std::string got;
    WaitFor([&] {
        peer.ReadAvailable(got);
        return got.size() >= size;
    });
    return got;
}

} // namespace

// The exit status is asked for before the output is examined, so the text is complete and needs no
// wait.
TEST_F(CliTest, HelpAndVersionNeedNoRole)
{
    auto help = Start({"--help"});
    EXPECT_EQ(help->ExitStatus(), 0);
    for (const char* part : {"--listen ADDRESS:PORT", "--connect HOST:PORT", "--expect LINE", "Exit status:"})
        EXPECT_TRUE(Shows(*help, part)) << part;
    auto version = Start({"--version"});
    EXPECT_EQ(version->ExitStatus(), 0);
#ifdef _WIN32
    const std::string lineEnd = "\r\n"; // a console program's text lines, as Windows has them
#else
    const std::string lineEnd = "\n";
#endif
    // Compared whole rather than searched, so any additional output fails the test. The version is
    // a string literal joined to the one before it.
    EXPECT_EQ(version->Out(), "quillon-cli " QUILLON_VERSION + lineEnd);
}

// Each is refused with status 2 and a line that names it, and nothing is
// sent: the server the command line names never sees a connection.
TEST_F(CliTest, BadInputIsRefusedBeforeAnythingIsSent)
{
    // Really listens for the whole test, so a program that wrongly went ahead would succeed in
    // connecting and be noticed at the end.
    Listener server;
    const std::string at = "127.0.0.1:" + Port(server.port());
    const std::string messages = Write("messages.txt", "\"ok\"\n0x41 0x42\nnot a message\n\"fine\"\n300x\n");
    const std::string rules = Write("rules.txt", "when: 0x01\nsend: 0x02\nwhen: 0x03\nsend: $9\n");
    // Each text in `said` must occur somewhere on standard error; the first case has no arguments
    // at all.
    const struct
    {
        std::vector<std::string> arguments;
        std::vector<std::string> said; // on standard error
    } cases[] = {
        {{}, {"say which role to take"}},
        {{"--connect", "127.0.0.1:70000"}, {"the port must be a number from 1 to 65535, not '70000'"}},
        {{"--connect", "127.0.0.1:0"}, {"not '0'"}},
        {{"--connect", "127.0.0.1"}, {"no port in '127.0.0.1'"}},
        {{"--connect", "::1:3000"}, {"put an IPv6 address in brackets"}},
        {{"--listen", "localhost:3000"}, {"as digits"}},
        {{"--connect", at, "--for", "1", "--for", "2"}, {"--for is given twice"}},
        {{"--connect", at, "--every"}, {"--every sends the message of --send or --send-line"}},
        {{"--connect", at, "--listen", at}, {"--listen and --connect cannot both be given"}},
        {{"--connect", at, "--for", "soon"}, {"--for: not a number of seconds"}},
        {{"--connect", at, "--send-line", "12 abc"}, {"--send-line: not a message line"}},
        {{"--connect", at, "--expect", "0x01 $1"}, {"--expect"}},
        {{"--connect", at, "--colour"}, {"unknown option '--colour'"}},
        {{"--connect", at, "extra"}, {"unexpected argument 'extra'"}},
        {{"--connect", at, "--messages", dir + "/none.txt"}, {"cannot open " + dir + "/none.txt"}},
        {{"--connect", at, "--messages", messages},
         {messages + ":3: not a message: not a message", messages + ":5: not a message: 300x"}},
        {{"--connect", at, "--rules", rules}, {rules + ":4: "}},
    };
    for (const auto& c : cases) {
        auto program = Start(c.arguments);
        EXPECT_EQ(program->ExitStatus(), 2) << c.arguments.size();
        for (const std::string& said : c.said)
            EXPECT_NE(program->Err().find(said), std::string::npos) << said << "\nin: " << program->Err();
        EXPECT_EQ(program->Out(), "") << c.said.front();
    }
    // One look is enough: every program has ended by now, and a connection made earlier would
    // still be waiting to be accepted.
    EXPECT_FALSE(server.TryAccept().connected()) << "nothing tried to connect";
}

// Unlike refused input, these command lines are valid and fail only once the role is tried. The
// listening error is looked for on standard output, among the ordinary status lines.
TEST_F(CliTest, ARoleThatCannotDoItsWorkEndsWithStatus3)
{
    // Holds its port until the test ends, so the program cannot listen on the same one.
    Listener taken;
    auto server = Start({"--listen", "127.0.0.1:" + Port(taken.port())});
    EXPECT_EQ(server->ExitStatus(), 3);
    EXPECT_TRUE(Shows(*server, "Error: cannot listen as server on 127.0.0.1:" + Port(taken.port())));

    // Nobody listens on this port, and --for, which takes fractions of a second, bounds the
    // attempt.
    auto client = Start({"--connect", "127.0.0.1:" + Port(FreeLoopbackPort()), "--for", "1.5"});
    EXPECT_EQ(client->ExitStatus(), 3) << "the client never reached its server";
}

// A Modbus-like device stood in for: every request is answered, however
// the client splits or batches them.
TEST_F(CliTest, TheStandInAnswersEveryRequestSplitOrBatched)
{
    // The two wildcards are bytes 3 and 4 of the request and come back as the last two of five.
    // For i = 1 the request 01 03 01 FE is answered with 01 03 02 01 FE.
    const std::string rules = Write("rules.txt", "when: 0x01 0x03 ?? ??\n"
                                                 "send: 0x01 0x03 0x02 $3 $4\n");
    const int port = FreeLoopbackPort();
    auto device = Start(
        {"--listen", "127.0.0.1:" + Port(port), "--rules", rules, "--no-log-file", "--hex", "--for", "30"});
    ASSERT_TRUE(WaitShows(*device, "1 reply rules loaded, answering on")) << device->Out() << device->Err();
    Peer client;
    // Tried again until it succeeds, because the line about the rules does not tell that the port
    // is open yet.
    ASSERT_TRUE(WaitFor([&] { return (client = Peer::ConnectTo(port)).connected(); }));

    std::string expected;
    std::string requests;
    for (int i = 0; i < 200; ++i) {
        // All 200 requests differ in their last two bytes, so a lost, doubled or swapped answer
        // changes the expected stream.
        requests += std::string("\x01\x03", 2) + char(i) + char(255 - i);
        expected += std::string("\x01\x03\x02", 3) + char(i) + char(255 - i);
    }
    // Split mid-request, then the rest in one batch.
    ASSERT_TRUE(client.Send(requests.substr(0, 3)));
    // Without this wait TCP could deliver both pieces together and the split would go untested.
    // The three bytes 01 03 00 are shown in hex because of --hex.
    ASSERT_TRUE(WaitShows(*device, "<< 01 03 00"));
    ASSERT_TRUE(client.Send(requests.substr(3, 1)));
    // The fourth byte, FF, completes the first request, which must be answered before the batch is
    // sent.
    EXPECT_EQ(ReadFrom(client, 5), expected.substr(0, 5));
    ASSERT_TRUE(client.Send(requests.substr(4)));
    std::string rest = ReadFrom(client, expected.size() - 5);
    EXPECT_EQ(rest, expected.substr(5));

    device->Terminate();
    EXPECT_EQ(device->ExitStatus(), 0);
    EXPECT_TRUE(Shows(*device, "Server: connection lost"));
}

// One listener serves both runs, one after the other; accepting the second client replaces the
// first connection in `peer`.
TEST_F(CliTest, ExpectEndsTheRunWhenMetAndFailsItWhenNot)
{
    Listener server;
    const std::string at = "127.0.0.1:" + Port(server.port());
    // The pattern reads as PO, any byte, G. Of the stream "...PONG!" it matches the middle four
    // bytes, with other bytes before and after them.
    auto met =
        Start({"--connect", at, "--send-line", "\"PING\"", "--expect", "0x50 0x4F ?? 0x47", "--for", "30"});
    Peer peer;
    ASSERT_TRUE(WaitFor([&] { return (peer = server.TryAccept()).connected(); })) << met->Out() << met->Err();
    EXPECT_EQ(ReadFrom(peer, 4), "PING");
    ASSERT_TRUE(peer.Send("...PO"));
    // Makes sure the program has taken the first block by itself before the rest of the match is
    // sent.
    ASSERT_TRUE(WaitShows(*met, "<< ...PO"));
    ASSERT_TRUE(peer.Send("NG!"));
    EXPECT_EQ(met->ExitStatus(5), 0) << "met across two blocks, long before --for";
    EXPECT_TRUE(Shows(*met, "Client: connection lost"));

    auto unmet = Start({"--connect", at, "--expect", "\"never\"", "--for", "3"});
    ASSERT_TRUE(WaitFor([&] { return (peer = server.TryAccept()).connected(); }));
    ASSERT_TRUE(peer.Send("something else"));
    // The connection worked and data came, so only the unmet expectation remains to explain status
    // 1 when the three seconds are over.
    EXPECT_EQ(unmet->ExitStatus(), 1);
}

// The saved file holds each block as the window's "Save received messages"
// writes it, and the log file each as its record.
TEST_F(CliTest, UdpServerCaptureIsSavedByteForByte)
{
    const int port = FreeUdpPort();
    auto capture = Start({"--listen", "127.0.0.1:" + Port(port), "--udp", "--save", "capture.txt", "--hex"});
    // A datagram sent before the socket is open is lost and nothing sends it again, so sending has
    // to wait for this line.
    ASSERT_TRUE(WaitShows(*capture, "Status: Listening as server (UDP)"));
    EXPECT_TRUE(Shows(*capture, "Opening log messages file: ./log_messages.txt"));
    UdpPeer sender;
    // Covers plain text, bytes that text handling could change (zero, FF, CR LF) and an empty
    // datagram. The explicit length 5 keeps the leading zero byte from ending the string. "last"
    // marks the end: its hex form is what the wait below looks for.
    const std::vector<std::string> datagrams = {"first", std::string("\0\x01\xff\r\n", 5), "", "last"};
    for (const std::string& datagram : datagrams)
        ASSERT_TRUE(sender.SendTo(port, datagram));
    ASSERT_TRUE(WaitShows(*capture, "<< 6C 61 73 74")) << capture->Out();
    EXPECT_TRUE(Shows(*capture, "Server: first datagram from client 127.0.0.1:" + Port(sender.port())));

    capture->Terminate();
    EXPECT_EQ(capture->ExitStatus(), 0);
    // The saved file is read only after the program has ended. The empty datagram contributes its
    // own SavedLine as well.
    std::string saved;
    for (const std::string& datagram : datagrams)
        saved += SavedLine(datagram);
    EXPECT_EQ(ReadBytes(fs::path(dir) / "capture.txt"), saved);
    const std::string log = ReadBytes(fs::path(dir) / "log_messages.txt");
    // Length 8 is the three characters of the separator plus the five bytes of the datagram. They
    // are logged raw, although --hex changes how they are shown.
    EXPECT_NE(log.find(std::string(" ; \0\x01\xff\r\n", 8)), std::string::npos);
}

// The message is repeated through --every, while --expect ends the run at the first matching
// answer, well before the 30 seconds of --for.
TEST_F(CliTest, UdpClientSendsAndEndsOnTheAnswer)
{
    UdpPeer device;
    auto client = Start({"--connect", "127.0.0.1:" + Port(device.port()), "--udp", "--send", "hello",
                         "--every", "--expect", "0x4F 0x4B", "--for", "30"});
    std::string got;
    // Receives the port the client sent from, which the test cannot know beforehand and needs for
    // its answer.
    int from = 0;
    ASSERT_TRUE(WaitFor([&] { return device.Receive(got, &from); })) << client->Out();
    EXPECT_EQ(got, "hello");
    ASSERT_TRUE(device.SendTo(from, "OK"));
    EXPECT_EQ(client->ExitStatus(5), 0);
    EXPECT_TRUE(Shows(*client, "Client: stopped sending to 127.0.0.1:" + Port(device.port()) + " over UDP"));
}

// The second request to end comes while the save is writing: the file is
// finished all the same, and complete.
TEST_F(CliTest, SigtermDuringASaveFinishesTheFile)
{
    Listener server;
    auto client =
        Start({"--connect", "127.0.0.1:" + Port(server.port()), "--save", "big.txt", "--no-log-file"});
    Peer peer;
    ASSERT_TRUE(WaitFor([&] { return (peer = server.TryAccept()).connected(); }));
    // 20000 blocks of 1000 bytes make 20 MB, enough for the save to take a noticeable time. The
    // block holds no line end, so each one found in the file was added by the save.
    const std::string block(1000, 'x');
    const int blocks = 20000;
    for (int i = 0; i < blocks; ++i)
        ASSERT_TRUE(peer.Send(block));
    peer.Close();
    // The capital C matters: this line comes when the peer closes, whereas "Client: connection
    // lost" below comes only after the request to end.
    ASSERT_TRUE(WaitFor([&] { return Shows(*client, "Connection lost"); }, 60)) << "all 20 MB arrived";
    client->Terminate();
    // Shows that the first request is being carried out, so the next one arrives during the ending
    // and not before it.
    ASSERT_TRUE(WaitShows(*client, "Client: connection lost"));
    client->Terminate();
    EXPECT_EQ(client->ExitStatus(60), 0) << client->Err();
    const std::string saved = ReadBytes(fs::path(dir) / "big.txt");
    // Counts the bytes between line ends, since the number of saved lines depends on how TCP split
    // the stream. Bytes after the final line end would not be counted, which is why the last
    // character is checked too.
    size_t bytes = 0;
    for (size_t at = 0, end; (end = saved.find('\n', at)) != std::string::npos; at = end + 1)
        bytes += end - at;
    EXPECT_EQ(bytes, block.size() * blocks) << "every byte received is in the file";
    EXPECT_EQ(saved.back(), '\n');
}

// Over TLS both ways: the server with the certificate it makes for this
// host (in the configuration folder the environment names), against
// OpenSSL's s_client; the client against s_server, checking with the CA.
TEST_F(CliTest, TlsInBothRoles)
{
    if (!OpenSslProcess({"version"}, dir, "version").started())
        GTEST_SKIP() << "the openssl program cannot be started here";
    const TlsTestFiles& files = TestFiles();
    const int port = FreeLoopbackPort();
    // Built directly rather than through Start, because the configuration folder has to be set as
    // well. The certificate then lands in the test's folder and not in the user's own
    // configuration.
    auto server = std::make_unique<Program>(
        dir, std::vector<std::string>{"--listen", "127.0.0.1:" + Port(port), "--tls", "--expect", "\"ping\""},
        EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"}, {"XDG_CONFIG_HOME=" + dir}));
    ASSERT_TRUE(WaitShows(*server, "Status: Listening as server (TLS)")) << server->Out() << server->Err();
    const std::string made = (fs::path(dir) / "quillon" / "tls-server-certificate.pem").string();
    EXPECT_TRUE(Shows(*server, "TLS: made a certificate for this host, kept in " + made));
    // The certificate just made serves as the CA file, and -verify_return_error ends the handshake
    // if checking fails. So "ping" reaches the server only if the client accepted the certificate.
    OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + Port(port), "-CAfile", made,
                           "-verify_return_error", "-quiet"},
                          dir, "s_client");
    client.Input("ping");
    EXPECT_EQ(server->ExitStatus(20), 0) << server->Out();
    EXPECT_TRUE(Shows(*server, "TLS: TLS 1.3, cipher "));

    const int serverPort = FreeLoopbackPort();
    OpenSslProcess sServer({"s_server", "-accept", "127.0.0.1:" + Port(serverPort), "-cert", files.server,
                            "-key", files.serverKey, "-quiet"},
                           dir, "s_server");
    // Until s_server listens, a connection would be refused.
    ASSERT_TRUE(WaitForListener(serverPort));
    // Connects by name rather than by number, because the certificate is made out to localhost.
    auto tlsClient = Start({"--connect", "localhost:" + Port(serverPort), "--tls", "--ca", files.ca, "--send",
                            "hi", "--expect", "\"pong\"", "--for", "20"});
    // The answer is typed into s_server only once there is a connection to carry it.
    ASSERT_TRUE(WaitShows(*tlsClient, "Connection established")) << tlsClient->Out();
    sServer.Input("pong");
    EXPECT_EQ(tlsClient->ExitStatus(30), 0) << tlsClient->Out();
    EXPECT_TRUE(Shows(*tlsClient, "TLS: Server certificate: subject CN=localhost"));
}

// Port 1 only completes the command line: each case has to be refused, with status 2 and nothing
// on standard output, before the port is used.
TEST_F(CliTest, TlsFilesThatCannotBeUsedAreRefusedBeforeAnythingStarts)
{
    const TlsTestFiles& files = TestFiles();
    const struct
    {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--listen", "127.0.0.1:1", "--tls", "--cert", files.server, "--key", files.passphraseKey},
         "is protected by a passphrase"},
        {{"--connect", "127.0.0.1:1", "--tls", "--ca", files.notPem}, files.notPem},
        {{"--connect", "127.0.0.1:1", "--ca", files.ca}, "--ca is for TLS: give --tls too"},
        {{"--connect", "127.0.0.1:1", "--tls", "--udp"}, "--tls and --udp cannot both be given"},
    };
    for (const auto& c : cases) {
        auto program = Start(c.arguments);
        EXPECT_EQ(program->ExitStatus(), 2) << c.said;
        EXPECT_NE(program->Err().find(c.said), std::string::npos) << program->Err();
        EXPECT_EQ(program->Out(), "");
    }
}
