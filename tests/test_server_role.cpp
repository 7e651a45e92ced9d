// The server role against real clients on 127.0.0.1.
#include "Harness.h"
#include "Peers.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <chrono>
#include <vector>

namespace {

class ServerRoleTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        CtrlWinTest::SetUp();
        port = FreeLoopbackPort();
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
    }
    void Listen() { Click(ID_BUTTON_CONNECT); }
    // Connects a client and waits until the server serves it.
    Peer Serve()
    {
        Peer peer = Peer::ConnectTo(port);
        EXPECT_TRUE(peer.connected());
        EXPECT_TRUE(PumpUntil([&] { return win->ServerHasClient(); })) << LogText();
        return peer;
    }

    int port = 0;
};

} // namespace

TEST_F(ServerRoleTest, ServesAClientLogsRecordsAndListensAgainWhenItLeaves)
{
    Listen();
    EXPECT_EQ(Status(), "Listening as server");
    ExpectActiveLayout();
    ASSERT_NE(win->Listener(), nullptr);

    Peer client = Serve();
    const wxString from =
        wxString::Format("Server: new connection from client 127.0.0.1:%d", client.LocalPort());
    EXPECT_EQ(LogCount(from), 1) << LogText();
    const wxString log = LogText();
    EXPECT_LT(log.Find("Server: incomming connection"), log.Find("Server: connection established"));
    EXPECT_LT(log.Find("Server: connection established"), log.Find(from));
    EXPECT_EQ(Status(), "Connected to client 127.0.0.1");

    ASSERT_TRUE(client.Send("hello"));
    ASSERT_TRUE(PumpUntil([&] { return LogCount("<< hello") == 1; }));
    EXPECT_EQ(LogFileRecords(), std::vector<std::string>{"hello"});
    EXPECT_TRUE(win->m_rcvQueue.Empty()) << "the server role never queues what it receives";

    // Send Once goes to the served client, exactly the text's bytes.
    win->m_messageText->SetValue("AB");
    Click(ID_BUTTON_SEND);
    EXPECT_EQ(ReceiveAtLeast(client, 2), "AB");
    EXPECT_EQ(LogCount(">> AB"), 1);

    // The client leaves: the server listens again on a new socket, with the
    // address now selected and the same port.
    wxSocketServer* first = win->Listener();
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Server: connection lost") == 1; }));
    PumpUntil([&] { return Status() == "Listening as server"; });
    EXPECT_EQ(Status(), "Listening as server");
    EXPECT_FALSE(win->ServerHasClient());
    EXPECT_EQ(win->ServerConnection(), nullptr);
    ASSERT_NE(win->Listener(), nullptr);
    EXPECT_NE(win->Listener(), first);

    Peer again = Serve();
    ASSERT_TRUE(again.Send("x"));
    EXPECT_TRUE(PumpUntil([&] { return LogCount("<< x") == 1; }));
}

TEST_F(ServerRoleTest, SecondClientIsIgnoredWhileOneIsServedThenMustConnectAgain)
{
    Listen();
    Peer first = Serve();
    Peer second = Peer::ConnectTo(port); // the kernel queues it; Quillon leaves it waiting
    ASSERT_TRUE(second.connected());
    PumpFor(300);
    EXPECT_EQ(LogCount("Server: incomming connection"), 1) << "the second client is not even logged";
    ASSERT_TRUE(second.Send("unheard"));
    PumpFor(200);
    EXPECT_FALSE(LogHas("unheard"));

    first.Close();
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Listening as server"; }));
    std::string ignored;
    EXPECT_TRUE(PumpUntil([&] { return !second.ReadAvailable(ignored); }))
        << "the waiting client went with the old listening socket";

    Peer third = Serve();
    ASSERT_TRUE(third.Send("served"));
    EXPECT_TRUE(PumpUntil([&] { return LogCount("<< served") == 1; }));
}

TEST_F(ServerRoleTest, LargeBlocksArriveWholeAndInOrder)
{
    Listen();
    Peer client = Serve();
    std::string sent;
    for (size_t size : {2048u, 5000u, 1u}) {
        std::string block(size, '\0');
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<char>('a' + (sent.size() + i) % 26);
        sent += block;
        ASSERT_TRUE(client.Send(block));
    }
    std::string recorded;
    ASSERT_TRUE(PumpUntil([&] {
        recorded.clear();
        for (const std::string& record : LogFileRecords())
            recorded += record;
        return recorded.size() >= sent.size();
    }));
    EXPECT_EQ(recorded, sent) << "no byte lost, none reordered";
    for (const std::string& record : LogFileRecords())
        EXPECT_LE(record.size(), 2048u);
}

// A notice of input reads on while blocks wait: taken a block a turn of the
// event loop, a burst would come in at the pace the window is drawn.
TEST_F(ServerRoleTest, ANoticeOfInputReadsTheBlocksThatWait)
{
    Listen();
    Peer client = Serve();
    const size_t blocks = 20;
    // Told only once every block waits: a system that hands the bytes over
    // a few at a time (Wine) would otherwise spread them over the turns.
    wxSocketBase* connection = win->ServerConnection();
    connection->Notify(false);
    const int size = static_cast<int>(blocks * 2048);
    ASSERT_TRUE(client.Send(std::string(static_cast<size_t>(size), 'q')));
    std::vector<char> peeked(static_cast<size_t>(size));
    ASSERT_TRUE(
        PumpUntil([&] { return recv(connection->GetSocket(), peeked.data(), size, MSG_PEEK) == size; }));
    connection->Notify(true);
    int turns = 0;
    ASSERT_TRUE(PumpUntil([&] {
        ++turns;
        return LogFileRecords().size() >= blocks;
    }));
    EXPECT_EQ(LogFileRecords().size(), blocks) << "one block a read";
    // Some 3 turns on Linux; some 11 under Wine, where a block takes about
    // half the read step's budget.
    EXPECT_LT(turns, static_cast<int>(blocks)) << "a block a turn would take " << blocks + 1;
}

TEST_F(ServerRoleTest, InputEventThatBringsNoByteLogsAndRecordsNothing)
{
    Listen();
    Peer client = Serve();
    wxSocketEvent spurious(TcpServerRole::kConnectionId);
    spurious.m_event = wxSOCKET_INPUT;
    spurious.SetEventObject(win->ServerConnection());
    win->ServerRole()->ProcessEvent(spurious);
    EXPECT_EQ(LogCount("<< "), 0);
    EXPECT_TRUE(LogFileRecords().empty());
}

TEST_F(ServerRoleTest, PortZeroIsRefusedRatherThanLeftToTheSystem)
{
    win->m_serverPortText->SetValue("0");
    Listen();
    EXPECT_EQ(LogCount("Error: cannot listen on port 0; choose a Server Port from 1 to 65535"), 1)
        << LogText();
    EXPECT_EQ(win->Listener(), nullptr);
    EXPECT_EQ(Status(), "");
    ExpectActiveLayout();
}

namespace {

void PostSocketEvent(wxEvtHandler* handler, int id, wxSocketNotify kind, wxObject* socket)
{
    wxSocketEvent event(id);
    event.m_event = kind;
    event.SetEventObject(socket);
    handler->AddPendingEvent(event);
}

} // namespace

// Socket events that name another socket than the live ones (left over from
// an earlier connection, say) and a loss reported by the listening socket
// leave the client being served as it is.
TEST_F(ServerRoleTest, StrayEventsAndAListeningSocketLossKeepTheServedClient)
{
    Listen();
    Peer client = Serve();
    const wxString status = Status();
    wxSocketBase* served = win->ServerConnection();
    wxObject stranger;
    for (wxSocketNotify kind : {wxSOCKET_INPUT, wxSOCKET_CONNECTION, wxSOCKET_LOST}) {
        PostSocketEvent(win->ServerRole(), TcpServerRole::kConnectionId, kind, &stranger);
        PostSocketEvent(win->ServerRole(), TcpServerRole::kListenerId, kind, &stranger);
    }
    const wxString before = LogText();
    PumpPending();
    EXPECT_EQ(LogText(), before) << "events of other sockets do nothing";

    PostSocketEvent(win->ServerRole(), TcpServerRole::kListenerId, wxSOCKET_LOST, win->Listener());
    PumpPending();
    EXPECT_EQ(win->ServerConnection(), served);
    EXPECT_TRUE(win->ServerHasClient());
    EXPECT_EQ(Status(), status);

    // Still served: data goes both ways, and a second client is not taken.
    ASSERT_TRUE(client.Send("still here"));
    EXPECT_TRUE(PumpUntil([&] { return LogCount("<< still here") == 1; }));
    win->m_messageText->SetValue("back");
    Click(ID_BUTTON_SEND);
    EXPECT_EQ(ReceiveAtLeast(client, 4), "back");
    Peer second = Peer::ConnectTo(port);
    PumpFor(200);
    EXPECT_EQ(win->ServerConnection(), served);
    EXPECT_EQ(LogCount("Server: incomming connection"), 1);
}

TEST_F(ServerRoleTest, PortInUseIsReportedAndNotCalledListening)
{
    Listener holder(port);
    ASSERT_TRUE(holder.ok());
    Listen();
    EXPECT_TRUE(LogHas(wxString::Format("Error: cannot listen as server on 127.0.0.1:%d", port)))
        << LogText();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(win->Listener(), nullptr);
    ExpectActiveLayout();

    const wxString before = LogText();
    Click(ID_BUTTON_DISCONNECT);
    EXPECT_EQ(LogText(), before) << "nothing to report on Disconnect";
    ExpectIdleLayout();
}

// Listening again can fail, as when another program took the port in the
// moment between the old listening socket and the new one; here the address
// chosen meanwhile is not this host's.
TEST_F(ServerRoleTest, RelisteningThatFailsIsReported)
{
    Listen();
    Peer client = Serve();
    win->m_hostIps.Add("192.0.2.1");
    win->m_serverIpChoice->Append("192.0.2.1");
    win->m_serverIpChoice->SetSelection(1);
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return LogHas("Error: cannot listen as server"); })) << LogText();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(win->Listener(), nullptr);
    ExpectActiveLayout();
}

TEST_F(ServerRoleTest, DisconnectThenListenAgainOnTheSamePortWorksAtOnce)
{
    Listen();
    Peer client = Serve();
    ASSERT_TRUE(client.Send("x"));
    PumpUntil([&] { return LogCount("<< x") == 1; });
    Click(ID_BUTTON_DISCONNECT); // Quillon closes first: its side lingers in TIME_WAIT
    PumpPending();
    Listen();
    EXPECT_EQ(Status(), "Listening as server") << LogText();
    Peer next = Serve();
    EXPECT_TRUE(next.connected());
}

// What a client that does not read cannot take yet waits, and leaves as it
// reads again: the write itself never waits for it.
TEST_F(ServerRoleTest, BytesAClientCannotTakeYetLeaveWhenItReadsAgain)
{
    Listen();
    Peer client = Serve();

    // Far more than the socket buffers hold while the client does not read.
    std::string block(size_t{8} * 1024 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 4096);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(win->m_writer.Send(win->GetSendSocket(), block));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the write does not wait";
    EXPECT_GT(win->m_writer.Pending(), 0u);
    EXPECT_FALSE(LogHas("Error writing to client"));

    const std::string got = ReceiveAtLeast(client, block.size());
    EXPECT_EQ(got.size(), block.size());
    EXPECT_TRUE(got == block) << "every byte, in order";
    EXPECT_EQ(win->m_writer.Pending(), 0u);
}

TEST_F(ServerRoleTest, AllByteValuesGoOutUnchanged)
{
    Listen();
    Peer client = Serve();
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    const SendTarget target = win->GetSendSocket();
    ASSERT_EQ(target.socket, win->ServerConnection());
    EXPECT_STREQ(target.writeErrorLine, "Error writing to client");
    EXPECT_TRUE(win->m_writer.Send(target, every));
    EXPECT_EQ(ReceiveAtLeast(client, 256), every);
}

TEST_F(ServerRoleTest, TwoHundredConnectionCyclesLeaveNoDescriptorBehind)
{
    auto cycle = [&] {
        Listen();
        Peer client = Serve();
        Click(ID_BUTTON_DISCONNECT);
        PumpPending();
    };
    cycle(); // lets the toolkit make its one-time allocations
    const int before = OpenDescriptorCount();
    for (int i = 0; i < 200; ++i)
        cycle();
    PumpPending();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// The Server IP choice stays usable while serving; listening again after the
// client leaves takes the address selected at that moment.
class ServerRoleTwoAddressesTest : public ServerRoleTest
{
protected:
    void SetUp() override
    {
        wxArrayString hosts;
        hosts.Add("127.0.0.1");
        hosts.Add("127.0.0.2"); // also on the loopback interface
        StartWindow(hosts);
        port = FreeLoopbackPort();
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
    }
};

TEST_F(ServerRoleTwoAddressesTest, RelisteningUsesTheAddressSelectedNow)
{
    Listen();
    Peer first = Serve();
    EXPECT_TRUE(win->m_serverIpChoice->IsEnabled());
    win->m_serverIpChoice->SetSelection(1);
    EXPECT_FALSE(Peer::ConnectTo(port, "127.0.0.2").connected()) << "the running listener does not move";

    first.Close();
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Server: connection lost") == 1 && win->Listener(); }));
    EXPECT_EQ(Status(), "Listening as server");
    EXPECT_FALSE(Peer::ConnectTo(port, "127.0.0.1").connected());
    Peer second = Peer::ConnectTo(port, "127.0.0.2");
    ASSERT_TRUE(second.connected());
    EXPECT_TRUE(PumpUntil([&] { return win->ServerHasClient(); }));
    EXPECT_TRUE(Status().StartsWith("Connected to client 127.0.0.")) << Status();
}
