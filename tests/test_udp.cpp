// Both roles over UDP, against real datagram sockets on 127.0.0.1 and ::1:
// each datagram one block, kept whole both ways, senders told apart, the
// peer's closed port and the system's drops reported.
#include "Harness.h"
#include "Peers.h"

#include <wx/stopwatch.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

struct Family
{
    const char* address;
    const char* bracketed; // as the log shows it before a port
    size_t largest;        // payload of the largest datagram
};
const Family kIpv4{"127.0.0.1", "127.0.0.1", 65507};
const Family kIpv6{"::1", "[::1]", 65527};

void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.address;
}

// The window sees 127.0.0.1 and ::1 as its interfaces' addresses; its tick
// runs as in the program.
class UdpTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        hasIpv6 = UdpPeer("::1").ok();
        StartWindow({LoopbackInterface(), {"lo", AF_INET6, "::1", true, true}}, wxArrayString());
    }
    // Listens over UDP on `address` (one of the window's) and a free port;
    // the port.
    int StartServer(const char* address)
    {
        const int port = FreeUdpPort(address);
        win->m_udpRadio->SetValue(true);
        win->m_serverRadio->SetValue(true);
        win->m_serverIpChoice->SetStringSelection(address);
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
        Click(ID_BUTTON_CONNECT);
        return port;
    }
    void StartClient(const wxString& host, int port)
    {
        win->m_udpRadio->SetValue(true);
        StartClientRole(host, port);
    }
    void SendOnce(const std::string& text)
    {
        win->m_messageText->SetValue(wxString::FromUTF8(text));
        Click(ID_BUTTON_SEND);
    }
    // The next datagram `peer` receives, waiting for it; its sender's port
    // in `fromPort`.
    std::string NextDatagram(UdpPeer& peer, int* fromPort = nullptr)
    {
        std::string datagram;
        EXPECT_TRUE(PumpUntil([&] { return peer.Receive(datagram, fromPort); })) << "no datagram came";
        return datagram;
    }
    // Records of log_messages.txt, each without its date, " ; " and line end.
    std::vector<std::string> Records() const { return LogFileRecords(); }
    bool RecordsAre(size_t count) const
    {
        return PumpUntil([&] { return Records().size() >= count; }) && Records().size() == count;
    }
    // The lines logged that start with `prefix` (after the time stamp),
    // also those the log window has yet to show.
    int LinesStartingWith(const wxString& prefix) const
    {
        int count = 0;
        wxStringTokenizer lines(win->m_logWin->Lines(), "\n");
        while (lines.HasMoreTokens()) {
            const wxString line = lines.GetNextToken();
            const int colon = line.Find(": ");
            if (colon != wxNOT_FOUND && line.Mid(colon + 2).StartsWith(prefix))
                ++count;
        }
        return count;
    }

    // A View item chosen as a click chooses it.
    void ShowHex(bool hex)
    {
        const int id = hex ? ID_MENU_SHOW_HEX : ID_MENU_SHOW_TEXT;
        win->GetMenuBar()->Check(id, true);
        Menu(id);
    }

    bool hasIpv6 = false;
};

// The same over IPv4 and over IPv6.
class UdpFamilyTest : public UdpTest, public ::testing::WithParamInterface<Family>
{
protected:
    void SetUp() override
    {
        UdpTest::SetUp();
        if (!hasIpv6 && GetParam().largest == kIpv6.largest)
            GTEST_SKIP() << "this machine has no IPv6 loopback";
    }
};

// A message file in the working directory, loaded into the send queue.
void LoadMessages(TestCtrlWin* win, const std::string& lines)
{
    std::ofstream("messages.txt", std::ios::binary) << lines;
    win->LoadMessageFile("messages.txt");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Udp, UdpFamilyTest, ::testing::Values(kIpv4, kIpv6),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return info.param.largest == kIpv4.largest ? "Ipv4" : "Ipv6";
                         });

TEST_F(UdpTest, TransportButtonsAreAGroupOfTheirOwnLockedWhileARoleRuns)
{
    EXPECT_TRUE(win->m_tcpRadio->GetValue()) << "TCP at start";
    EXPECT_FALSE(win->m_udpRadio->GetValue());
    EXPECT_EQ(win->m_tcpRadio->GetLabel(), "TCP");
    EXPECT_EQ(win->m_udpRadio->GetLabel(), "UDP");
    win->m_udpRadio->SetValue(true);
    win->m_clientRadio->SetValue(true);
    EXPECT_FALSE(win->m_tcpRadio->GetValue());
    EXPECT_TRUE(win->m_udpRadio->GetValue()) << "choosing a role leaves the transport";
    win->m_serverRadio->SetValue(true);
    EXPECT_TRUE(win->m_udpRadio->GetValue());
    EXPECT_FALSE(win->m_clientRadio->GetValue());

    StartServer("127.0.0.1");
    ExpectActiveLayout();
    Click(ID_BUTTON_DISCONNECT);
    ExpectIdleLayout();
    EXPECT_TRUE(win->m_udpRadio->GetValue());
}

// Each datagram is a block of its own, however fast they come; messages go
// to whoever sent last, one datagram each; nobody has until one comes.
TEST_P(UdpFamilyTest, ServerTakesEachDatagramWholeAndAnswersTheLastSender)
{
    const Family& family = GetParam();
    const int port = StartServer(family.address);
    EXPECT_EQ(Status(), "Listening as server (UDP)") << LogText();
    win->m_messageText->SetValue("nobody yet");
    wxTEST_DIALOG(Click(ID_BUTTON_SEND),
                  ExpectMessageBox("Connection not established", wxOK | wxICON_EXCLAMATION));

    UdpPeer first(family.address);
    UdpPeer second(family.address);
    ASSERT_TRUE(first.ok() && second.ok());
    const std::string datagrams[] = {"one", std::string("tw\0o", 4), "three"};
    for (const std::string& datagram : datagrams)
        ASSERT_TRUE(first.SendTo(port, datagram));
    ASSERT_TRUE(RecordsAre(3)) << LogText();
    const std::vector<std::string> records = Records();
    EXPECT_EQ(std::vector<std::string>(records.end() - 3, records.end()),
              std::vector<std::string>(std::begin(datagrams), std::end(datagrams)));
    EXPECT_EQ(LogCount("<< one"), 1);
    EXPECT_EQ(LogCount("<< tw\\x00o"), 1);
    EXPECT_EQ(LogCount("<< three"), 1);
    const wxString firstLine =
        wxString::Format("Server: first datagram from client %s:%d", family.bracketed, first.port());
    EXPECT_EQ(LogCount(firstLine), 1) << LogText();

    ASSERT_TRUE(second.SendTo(port, "from second"));
    ASSERT_TRUE(RecordsAre(4));
    EXPECT_EQ(LogCount(wxString::Format("Server: first datagram from client %s:%d", family.bracketed,
                                        second.port())),
              1);
    SendOnce("to second");
    EXPECT_EQ(NextDatagram(second), "to second");

    ASSERT_TRUE(first.SendTo(port, "first again"));
    ASSERT_TRUE(RecordsAre(5));
    EXPECT_EQ(LogCount(firstLine), 1) << "a sender seen before is not announced again";
    LoadMessages(win, "\"a\"\n0x62 0x00 0x63\n\"\"\n\"d\"\n");
    Menu(ID_MENU_SEND_QUEUE);
    EXPECT_EQ(NextDatagram(first), "a");
    EXPECT_EQ(NextDatagram(first), std::string("b\0c", 3));
    EXPECT_EQ(NextDatagram(first), "d") << "a message of no bytes sends nothing";
    std::string stray;
    EXPECT_FALSE(second.Receive(stray));
    EXPECT_TRUE(win->m_rcvQueue.Empty()) << "the server role collects nothing";

    Click(ID_BUTTON_DISCONNECT);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(win->Udp(), nullptr);
    ASSERT_TRUE(first.SendTo(port, "after"));
    PumpFor(200);
    EXPECT_EQ(Records().size(), 5u) << "the socket is closed";
}

// Ready at once, without a handshake; only its peer's datagrams come in,
// each a block and an entry of the received messages.
TEST_P(UdpFamilyTest, ClientSendsAtOnceAndKeepsEachDatagramItsPeerSends)
{
    const Family& family = GetParam();
    UdpPeer peer(family.address);
    UdpPeer stranger(family.address);
    ASSERT_TRUE(peer.ok() && stranger.ok());
    StartClient(family.address, peer.port());
    const wxString where = wxString::Format("%s:%d", family.bracketed, peer.port());
    EXPECT_EQ(Status(), "Sending as client to " + where + " over UDP");
    EXPECT_EQ(LogCount("Client: sending to " + where + " over UDP"), 1) << LogText();
    ExpectActiveLayout();

    int windowPort = 0;
    SendOnce("hello");
    EXPECT_EQ(NextDatagram(peer, &windowPort), "hello");
    ShowHex(true);
    const std::string datagrams[] = {std::string("A\0B", 3), "", "last"};
    for (const std::string& datagram : datagrams)
        ASSERT_TRUE(peer.SendTo(windowPort, datagram));
    ASSERT_TRUE(stranger.SendTo(windowPort, "not for this client"));
    ASSERT_TRUE(RecordsAre(3)) << LogText();
    const MessageQueue received = Received();
    EXPECT_EQ(std::vector<std::string>(received.begin(), received.end()),
              std::vector<std::string>(std::begin(datagrams), std::end(datagrams)));
    EXPECT_EQ(LogCount("<< 41 00 42"), 1) << LogText();
    EXPECT_EQ(LogCount("<< 6C 61 73 74"), 1);
    PumpFor(100);
    EXPECT_EQ(Records().size(), 3u) << "another sender's datagram is not taken";
    ShowHex(false);

    Click(ID_BUTTON_DISCONNECT);
    EXPECT_EQ(LogCount("Client: stopped sending to " + where + " over UDP"), 1);
    ExpectIdleLayout();
}

// Each datagram is a request of its own: halves in two datagrams match
// nothing, and an answer goes to the sender of the datagram it answers, also
// when it waits while another sender comes.
TEST_F(UdpTest, ReplyRulesAnswerEachDatagramOnItsOwnToItsSender)
{
    std::ofstream("rules.txt", std::ios::binary)
        << "when: \"AB\"\nsend: \"x\"\nwhen: \"ping\"\nsend: \"pong\"\nsend: 0x21\nwait: 200\n";
    win->LoadReplyRulesFile("rules.txt");
    ASSERT_TRUE(PumpUntil([&] { return !win->m_listing.Busy(); }));
    ASSERT_TRUE(win->AnsweringOn()) << LogText();

    const int port = StartServer("127.0.0.1");
    UdpPeer first;
    UdpPeer second;
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(first.SendTo(port, "A"));
    ASSERT_TRUE(first.SendTo(port, "B"));
    ASSERT_TRUE(RecordsAre(2)) << LogText();
    ASSERT_TRUE(second.SendTo(port, "ping"));
    ASSERT_TRUE(RecordsAre(3));
    ASSERT_TRUE(first.SendTo(port, "AB"));
    ASSERT_TRUE(RecordsAre(4));
    // The waiting answer keeps its sender and its place: "x" comes after it.
    EXPECT_EQ(NextDatagram(second), "pong");
    EXPECT_EQ(NextDatagram(second), "!");
    EXPECT_EQ(NextDatagram(first), "x");
    std::string stray;
    EXPECT_FALSE(first.Receive(stray)) << "A and B apart were answered: " << stray;
    EXPECT_FALSE(second.Receive(stray));
    Click(ID_BUTTON_DISCONNECT);

    UdpPeer peer;
    ASSERT_TRUE(peer.ok());
    StartClient("127.0.0.1", peer.port());
    int windowPort = 0;
    SendOnce("hello");
    ASSERT_EQ(NextDatagram(peer, &windowPort), "hello");
    ASSERT_TRUE(peer.SendTo(windowPort, "A"));
    ASSERT_TRUE(peer.SendTo(windowPort, "BAB"));
    EXPECT_EQ(NextDatagram(peer), "x");
    PumpFor(100);
    EXPECT_FALSE(peer.Receive(stray)) << "only BAB's own AB is answered: " << stray;
    EXPECT_EQ(LogCount("Reply rule 1 (line 1) answers"), 2) << LogText();
}

TEST_P(UdpFamilyTest, TheLargestDatagramIsKeptWholeBothWaysAndALargerMessageIsRefused)
{
    const Family& family = GetParam();
    UdpPeer peer(family.address);
    ASSERT_TRUE(peer.ok());
    StartClient(family.address, peer.port());

    std::string largest(family.largest, 'x');
    largest.front() = '<';
    largest.back() = '>';
    int windowPort = 0;
    SendOnce(largest);
    EXPECT_EQ(NextDatagram(peer, &windowPort), largest);
    ASSERT_TRUE(peer.SendTo(windowPort, largest));
    ASSERT_TRUE(PumpUntil([&] { return !win->m_rcvQueue.Empty() && Received().back() == largest; }))
        << "not received whole";
    EXPECT_EQ(Records().back(), largest);

    SendOnce(largest + "!");
    const wxString refusal = wxString::Format(
        "Error writing to server: a message of %lu bytes was not sent: one UDP datagram "
        "over %s carries at most %lu bytes",
        static_cast<unsigned long>(family.largest + 1), family.largest == 65507 ? "IPv4" : "IPv6",
        static_cast<unsigned long>(family.largest));
    EXPECT_EQ(LinesStartingWith(refusal), 1) << win->m_logWin->Lines().Right(300);
    PumpFor(100);
    std::string nothing;
    EXPECT_FALSE(peer.Receive(nothing)) << "nothing of it was sent";
    Click(ID_BUTTON_DISCONNECT);
}

// A closed port is said, at most once a second, and the role goes on: once
// something listens there, it gets what is sent.
TEST_F(UdpTest, AnUnreachablePortIsSaidAndTheClientGoesOn)
{
    const int port = FreeUdpPort();
    StartClient("127.0.0.1", port);
    const wxString line =
        wxString::Format("Error: port unreachable: nothing receives UDP at 127.0.0.1:%d", port);
    wxStopWatch clock;
    SendOnce("anyone?");
    ASSERT_TRUE(PumpUntil([&] { return LogCount(line) == 1; })) << LogText();
    for (int i = 0; i < 20; ++i) {
        SendOnce("anyone?");
        PumpFor(20);
    }
    const long seconds = clock.Time() / 1000;
    EXPECT_LE(LogCount(line), seconds + 1) << "at most once a second";
    EXPECT_TRUE(win->m_disconnectButton->IsEnabled());
    EXPECT_NE(win->Udp(), nullptr);
    EXPECT_FALSE(LogHas("connection lost"));

    UdpPeer late("127.0.0.1", port);
    ASSERT_TRUE(late.ok());
    SendOnce("there you are");
    EXPECT_EQ(NextDatagram(late), "there you are");
}

// The system's own count: what it dropped is what never came, no more and
// no less, also when the last datagrams of a burst are the ones dropped.
TEST_F(UdpTest, DropsTheSystemCountsAreSaidInFull)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows counts no dropped datagrams";
#else
    win->SetUdpReceiveBuffer(4096);
    for (const bool serverRole : {true, false}) {
        SCOPED_TRACE(serverRole ? "server role" : "client role");
        UdpPeer peer;
        int windowPort = 0;
        if (serverRole) {
            windowPort = StartServer("127.0.0.1");
        } else {
            StartClient("127.0.0.1", peer.port());
            SendOnce("ready");
            NextDatagram(peer, &windowPort);
        }
        ASSERT_NE(win->Udp(), nullptr) << LogText();
        ASSERT_TRUE(win->Udp()->CountsDrops());
        const size_t before = Records().size();
        const int burst = 200;
        for (int i = 0; i < burst; ++i)
            ASSERT_TRUE(peer.SendTo(windowPort, std::string(1024, static_cast<char>('a' + i % 26))));

        auto dropped = [&] {
            long total = 0;
            wxStringTokenizer lines(LogText(), "\n");
            while (lines.HasMoreTokens()) {
                const wxString line = lines.GetNextToken();
                const int at = line.Find(" datagram");
                long count = 0;
                if (line.Contains("dropped by the system (receive buffer full)") &&
                    line.Mid(line.Find(": ") + 2, at - line.Find(": ") - 2).ToLong(&count))
                    total += count;
            }
            return total;
        };
        const long droppedBefore = dropped();
        auto received = [&] { return static_cast<long>(Records().size() - before); };
        auto saidDropped = [&] { return dropped() - droppedBefore; };
        EXPECT_TRUE(PumpUntil([&] { return received() + saidDropped() >= burst; }))
            << received() << " received, " << saidDropped() << " said dropped";
        PumpFor(1200); // a second report would come by now
        EXPECT_GT(saidDropped(), 0);
        EXPECT_EQ(received() + saidDropped(), burst);
        Click(ID_BUTTON_DISCONNECT);
    }
#endif
}

// A flood that never lets up is read a slice at a time: the window answers
// meanwhile, far sooner than a reader that empties the socket first would.
TEST_F(UdpTest, AFloodIsReadWithoutHoldingTheWindow)
{
    for (const bool serverRole : {true, false}) {
        SCOPED_TRACE(serverRole ? "server role" : "client role");
        UdpPeer peer;
        int windowPort = 0;
        if (serverRole) {
            windowPort = StartServer("127.0.0.1");
        } else {
            StartClient("127.0.0.1", peer.port());
            SendOnce("ready");
            NextDatagram(peer, &windowPort);
        }
        ASSERT_NE(win->Udp(), nullptr);
        const size_t before = Records().size();
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            // Far more than the window shows in the time, and with room for
            // the window to run beside it where every send is costly (Wine).
            const std::string datagram(512, 'f');
            while (!stop) {
                for (int i = 0; i < 100; ++i)
                    peer.SendTo(windowPort, datagram);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        double stall = 0;
        {
            StallProbe probe;
            PumpFor(1500);
            stall = probe.LongestMs();
        }
        stop = true;
        flood.join();
        EXPECT_LT(stall, 1000);
        EXPECT_GT(Records().size(), before + 10) << "the flood was read meanwhile";
        Click(ID_BUTTON_DISCONNECT);
    }
}

// A host name is looked up off the event loop, and the client is ready when
// the answer comes; an address that cannot be used is said once a second.
TEST_F(UdpTest, TheClientsHostNameIsLookedUpInTheBackground)
{
    win->m_timer->Stop();
    UdpPeer peer;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    win->m_resolver.SetLookUp([answered](const std::string& host) {
        answered.wait_for(std::chrono::seconds(20));
        IpAddress address;
        IpAddress::FromText("127.0.0.1", address);
        return host == "device.test" ? std::vector<IpAddress>{address} : std::vector<IpAddress>{};
    });
    StartClient("device.test", peer.port());
    const wxString where = wxString::Format("device.test:%d", peer.port());
    EXPECT_EQ(Status(), "Preparing to send as client to " + where + " over UDP");
    win->m_messageText->SetValue("too soon");
    wxTEST_DIALOG(Click(ID_BUTTON_SEND),
                  ExpectMessageBox("Connection not established", wxOK | wxICON_EXCLAMATION));
    for (int i = 0; i < 30; ++i)
        Tick(); // the window goes on meanwhile; one look-up at a time
    answer.set_value();
    ASSERT_TRUE(PumpUntil([&] { return win->Udp() != nullptr; })) << LogText();
    EXPECT_EQ(LogCount("Client: sending to " + where + " (127.0.0.1) over UDP"), 1) << LogText();
    EXPECT_EQ(Status(), "Sending as client to " + where + " over UDP");
    SendOnce("found");
    EXPECT_EQ(NextDatagram(peer), "found");
    Click(ID_BUTTON_DISCONNECT);

    StartClient("", peer.port());
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(LogCount("could not initialize server address (ip)"), 3) << "at once, then once a second";
    EXPECT_EQ(win->Udp(), nullptr);
    Click(ID_BUTTON_DISCONNECT);
}

TEST_F(UdpTest, PortInUseIsReportedAndNotCalledListening)
{
    UdpPeer holder;
    win->m_udpRadio->SetValue(true);
    win->m_serverPortText->SetValue(wxString::Format("%d", holder.port()));
    Click(ID_BUTTON_CONNECT);
    EXPECT_EQ(LinesStartingWith(wxString::Format("Error: cannot listen as server on 127.0.0.1:%d over UDP (",
                                                 holder.port())),
              1)
        << LogText();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(win->Udp(), nullptr);
}
