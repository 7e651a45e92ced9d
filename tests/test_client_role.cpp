// The client role against real servers on 127.0.0.1, tick by tick.
#include "Harness.h"
#include "Peers.h"

#include <wx/stopwatch.h>
#include <wx/tokenzr.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif

namespace {

// The timer is stopped: the tests post every tick themselves, so attempts
// are counted in ticks, not in seconds.
class ClientRoleTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        CtrlWinTest::SetUp();
        win->TickByHand();
        PumpPending();
    }
    void StartClient(int port) { StartClientRole("127.0.0.1", port); }
    // Ticks until the client has seen its connection established.
    bool TickUntilConnected(int maxTicks = 40)
    {
        for (int i = 0; i < maxTicks && !win->ClientConnected(); ++i) {
            Tick();
            PumpUntil([&] { return win->ClientSocket()->IsConnected(); }, 100);
        }
        return win->ClientConnected();
    }
    Peer AcceptOn(Listener& server)
    {
        Peer peer;
        PumpUntil([&] { return (peer = server.TryAccept()).connected(); });
        return peer;
    }
    // Ticks until the queue holds `size` bytes in all (or the deadline
    // passes); returns them.
    std::string TickUntilQueued(size_t size)
    {
        PumpUntil([&] {
            Tick();
            return win->m_rcvQueue.Bytes() >= size;
        });
        std::string all;
        for (const std::string& block : Received())
            all += block;
        return all;
    }
    // Bytes waiting in the client socket, not yet read by Quillon.
    int Unread() const
    {
#ifdef _WIN32
        u_long count = 0;
        ioctlsocket(win->ClientSocket()->GetSocket(), FIONREAD, &count);
        return static_cast<int>(count);
#else
        int count = 0;
        ioctl(static_cast<int>(win->ClientSocket()->GetSocket()), FIONREAD, &count);
        return count;
#endif
    }
};

} // namespace

TEST_F(ClientRoleTest, FirstAttemptComesOnTheTenthTickThenItConnects)
{
    Listener server;
    ASSERT_TRUE(server.ok());
    StartClient(server.port());
    EXPECT_EQ(Status(), wxString::Format("Connecting as client to 127.0.0.1:%d", server.port()));
    ExpectActiveLayout();
    EXPECT_TRUE(win->ClientActive());

    for (int tick = 1; tick <= 9; ++tick) {
        Tick();
        PumpFor(20);
        EXPECT_FALSE(server.TryAccept().connected()) << "no attempt before tick 10, at tick " << tick;
    }
    Tick(); // the tenth
    Peer peer = AcceptOn(server);
    ASSERT_TRUE(peer.connected()) << "the attempt of the tenth tick";
    EXPECT_FALSE(LogHas("could not initialize"));

    ASSERT_TRUE(PumpUntil([&] { return win->ClientSocket()->IsConnected(); }));
    Tick();
    EXPECT_EQ(LogCount("Connection established"), 1);
    EXPECT_EQ(Status(), wxString::Format("Connected as client to server 127.0.0.1:%d", server.port()));
}

TEST_F(ClientRoleTest, TheTickThatSeesTheConnectionAlsoReads)
{
    Listener server;
    StartClient(server.port());
    for (int i = 0; i < 10; ++i)
        Tick();
    Peer peer = AcceptOn(server);
    ASSERT_TRUE(peer.Send("first"));
    ASSERT_TRUE(PumpUntil([&] { return win->ClientSocket()->IsConnected(); }));
    ASSERT_TRUE(PumpUntil([&] { return Unread() == 5; })) << "the bytes are there before the tick";
    Tick();
    const wxString log = LogText();
    ASSERT_NE(log.Find("Connection established"), wxNOT_FOUND);
    EXPECT_LT(log.Find("Connection established"), log.Find("<< first"));
    EXPECT_EQ(Received(), MessageQueue{"first"});
    EXPECT_EQ(LogFileRecords(), std::vector<std::string>{"first"});
}

TEST_F(ClientRoleTest, LargeBlocksArriveWholeOverSeveralTicks)
{
    Listener server;
    StartClient(server.port());
    ASSERT_TRUE(TickUntilConnected());
    Peer peer = AcceptOn(server);
    ASSERT_TRUE(peer.connected());
    std::string sent;
    for (int i = 0; i < 2048 + 5000; ++i)
        sent += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(peer.Send(sent.substr(0, 2048)));
    ASSERT_TRUE(peer.Send(sent.substr(2048)));

    EXPECT_EQ(TickUntilQueued(sent.size()), sent) << "no byte dropped at a full read";
    EXPECT_GE(win->m_rcvQueue.Count(), 4u);
    for (const std::string& block : Received())
        EXPECT_LE(block.size(), 2047u) << "one read of at most 2047 bytes per tick";
    std::string recorded;
    for (const std::string& record : LogFileRecords())
        recorded += record;
    EXPECT_EQ(recorded, sent);
}

TEST_F(ClientRoleTest, LossIsReportedOnceAndRetriesResume)
{
    Listener server;
    const int port = server.port();
    StartClient(port);
    ASSERT_TRUE(TickUntilConnected());
    Peer peer = AcceptOn(server);
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        return LogCount("Connection lost") == 1;
    }));
    EXPECT_EQ(LogCount(wxString::Format("Opening client connection to server at 127.0.0.1:%d", port)), 1);
    EXPECT_EQ(Status(), wxString::Format("Connecting as client to 127.0.0.1:%d", port));
    EXPECT_FALSE(win->ClientConnected());

    ASSERT_TRUE(TickUntilConnected()) << "the next attempts reach the server again";
    EXPECT_EQ(LogCount("Connection established"), 2);
    EXPECT_EQ(LogCount("Connection lost"), 1);
}

TEST_F(ClientRoleTest, AfterDisconnectANewRunDoesNotReportAnOldLoss)
{
    Listener server;
    StartClient(server.port());
    ASSERT_TRUE(TickUntilConnected());
    Peer peer = AcceptOn(server);
    Click(ID_BUTTON_DISCONNECT);
    EXPECT_EQ(LogCount("Client: connection lost"), 1);
    ExpectIdleLayout();

    Click(ID_BUTTON_CONNECT);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(LogCount("Connection lost"), 0);
    EXPECT_TRUE(TickUntilConnected());
}

// An address or port that cannot be set is reported at every attempt, and
// no attempt is made: an unset address would reach this very host. A name
// that does not resolve is reported even when the port is unusable too, and
// the address line comes first.
TEST_F(ClientRoleTest, UnusableAddressOrPortIsReportedAndNothingIsTried)
{
    Listener server;
    const wxString port = wxString::Format("%d", server.port());
    const char* address = "could not initialize server address (ip)";
    const char* portLine = "could not initialize server port";
    const char* portZero = "Error: cannot connect to port 0; choose a Client Port from 1 to 65535";
    win->m_resolver.SetLookUp([](const std::string&) { return std::vector<IpAddress>{}; });
    const struct
    {
        const char* ip;
        wxString port;
        std::vector<const char*> lines; // of one attempt, in order
    } cases[] = {
        {"", port, {address}},
        {"127.0.0.1", "port?", {portLine}},
        {"127.0.0.1", "0", {portZero}},
        {"", "port?", {address, portLine}},
        {"no-such-name.invalid", "port?", {address, portLine}},
        {"no-such-name.invalid", "0", {address, portZero}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.ip) + " / " + c.port);
        win->m_clientRadio->SetValue(true);
        win->m_clientIpText->SetValue(c.ip);
        win->m_clientPortText->SetValue(c.port);
        Click(ID_BUTTON_CONNECT);
        EXPECT_EQ(Status(), "Connecting as client to " + wxString(c.ip) + ":" + c.port);
        const wxString before = LogText();
        const int descriptors = OpenDescriptorCount();
        const int baseline = LogCount(c.lines.back());
        for (int attempt = 1; attempt <= 2; ++attempt) {
            for (int i = 0; i < 9; ++i)
                Tick();
            // No socket is made for the attempt, not even one to port 0,
            // which would fail out of sight. (Seen before the event loop
            // could close it again.)
            TickNow();
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            EXPECT_TRUE(PumpUntil([&] { return LogCount(c.lines.back()) == baseline + attempt; }));
        }
        PumpFor(50);
        // Every line of the two attempts, in order, and nothing else.
        wxString expected;
        for (int attempt = 0; attempt < 2; ++attempt)
            for (const char* line : c.lines)
                expected += wxString(line) + "\n";
        wxString added;
        wxStringTokenizer lines(LogText().Mid(before.size()), "\n");
        while (lines.HasMoreTokens()) {
            const wxString entry = lines.GetNextToken();
            added += entry.Mid(entry.Find(": ") + 2) + "\n";
        }
        EXPECT_EQ(added, expected);
        EXPECT_FALSE(server.TryAccept().connected()) << "no connection without an address";
        EXPECT_FALSE(win->ClientConnected());
        Click(ID_BUTTON_DISCONNECT);
    }

    // Corrected, the same role connects.
    StartClient(server.port());
    EXPECT_TRUE(TickUntilConnected());
}

TEST_F(ClientRoleTest, RetriesLeaveNoDescriptorBehind)
{
    const int port = FreeLoopbackPort(); // nobody listens: every attempt is refused
    StartClient(port);
    for (int i = 0; i < 20; ++i) // lets the toolkit make its one-time allocations
        Tick();
    PumpPending();
    const int before = OpenDescriptorCount();
    for (int i = 0; i < 300; ++i) { // thirty attempts
        Tick();
        PumpPending();
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(ClientRoleTest, ReceivedMessagesSurviveDisconnectAndAreSavedTogether)
{
    Listener server;
    size_t total = 0;
    for (const std::string data : {"first run", "second run"}) {
        StartClient(server.port());
        ASSERT_TRUE(TickUntilConnected());
        Peer peer = AcceptOn(server);
        ASSERT_TRUE(peer.Send(data));
        total += data.size();
        TickUntilQueued(total);
        Click(ID_BUTTON_DISCONNECT);
    }
    EXPECT_EQ(Received(), (MessageQueue{"first run", "second run"}));
    const std::string path = dir->path() + "/both.txt";
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(path));
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    EXPECT_EQ(ReadFileBytes(path), std::string("first run") + kTextLineEnd + "second run" + kTextLineEnd)
        << "oldest first";
}

TEST_F(ClientRoleTest, SendOnceGoesToTheServer)
{
    Listener server;
    StartClient(server.port());
    ASSERT_TRUE(TickUntilConnected());
    Peer peer = AcceptOn(server);
    win->m_messageText->SetValue("AB");
    Click(ID_BUTTON_SEND);
    EXPECT_EQ(ReceiveAtLeast(peer, 2), "AB") << "exactly the text, no terminator or line end";
    const SendTarget target = win->GetSendSocket();
    EXPECT_EQ(target.socket, win->ClientSocket());
    EXPECT_STREQ(target.writeErrorLine, "Error writing to server");
}

// One step reads every block that waits, not one, and while data keeps
// coming the next read follows without waiting for the next tick.
TEST_F(ClientRoleTest, OneStepDrainsWhatWaitsAndTheNextReadComesSoon)
{
    Listener server;
    StartClient(server.port());
    ASSERT_TRUE(TickUntilConnected());
    Peer peer = AcceptOn(server);
    auto queued = [&] { return win->m_rcvQueue.Bytes(); };
    const std::string first(20000, 'f');
    ASSERT_TRUE(peer.Send(first));
    ASSERT_TRUE(PumpUntil([&] { return Unread() >= 20000; }));
    wxStopWatch step;
    Tick();
    // A step stops after 20 ms, which a sanitized build on a loaded machine,
    // or Wine's slow log window, can reach within the first block; a step
    // that stops after one block well within its time is the fault.
    if (step.Time() < 20) {
        EXPECT_GE(queued(), 2 * 2047u) << "ten blocks waited; one step takes more than one";
    }

    ASSERT_TRUE(peer.Send(std::string(20000, 's')));
    EXPECT_TRUE(PumpUntil([&] { return queued() == 40000; }, 3000)) << "no tick came: " << queued();
}
