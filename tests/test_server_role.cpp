// The server role against real clients on 127.0.0.1.
#include "Harness.h"
#include "Peers.h"

#include <sys/socket.h>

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
        EXPECT_TRUE(PumpUntil([&] { return win->m_serverHasClient; })) << LogText();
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
    ASSERT_NE(win->m_server, nullptr);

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
    EXPECT_TRUE(win->m_rcvQueue.empty()) << "the server role never queues what it receives";

    // Send Once goes to the served client, exactly the text's bytes.
    win->m_messageText->SetValue("AB");
    Click(ID_BUTTON_SEND);
    EXPECT_EQ(ReceiveAtLeast(client, 2), "AB");
    EXPECT_EQ(LogCount(">> AB"), 1);

    // The client leaves: the server listens again on a new socket, with the
    // address now selected and the same port.
    wxSocketServer* first = win->m_server;
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Server: connection lost") == 1; }));
    PumpUntil([&] { return Status() == "Listening as server"; });
    EXPECT_EQ(Status(), "Listening as server");
    EXPECT_FALSE(win->m_serverHasClient);
    EXPECT_EQ(win->m_serverConnection, nullptr);
    ASSERT_NE(win->m_server, nullptr);
    EXPECT_NE(win->m_server, first);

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

TEST_F(ServerRoleTest, ZeroByteCutsTheLogLineAndTheRecord)
{
    Listen();
    Peer client = Serve();
    ASSERT_TRUE(client.Send(std::string("ab\0cd", 5)));
    ASSERT_TRUE(PumpUntil([&] { return LogCount("<< ab") == 1; })) << LogText();
    EXPECT_EQ(LogFileRecords(), std::vector<std::string>{"ab"});
    EXPECT_FALSE(LogHas("cd"));
}

TEST_F(ServerRoleTest, InputEventThatBringsNoByteLogsAndRecordsNothing)
{
    Listen();
    Peer client = Serve();
    wxSocketEvent spurious(ID_SOCKET_BASE);
    spurious.m_event = wxSOCKET_INPUT;
    spurious.SetEventObject(win->m_serverConnection);
    win->GetEventHandler()->ProcessEvent(spurious);
    EXPECT_EQ(LogCount("<< "), 0);
    EXPECT_TRUE(LogFileRecords().empty());
}

TEST_F(ServerRoleTest, PortInUseIsReportedAndNotCalledListening)
{
    Listener holder(port);
    ASSERT_TRUE(holder.ok());
    Listen();
    EXPECT_TRUE(LogHas(wxString::Format("Error: cannot listen as server on 127.0.0.1:%d", port)))
        << LogText();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(win->m_server, nullptr);
    ExpectActiveLayout();

    const wxString before = LogText();
    Click(ID_BUTTON_DISCONNECT);
    EXPECT_EQ(LogText(), before) << "nothing to report on Disconnect";
    ExpectIdleLayout();
}

TEST_F(ServerRoleTest, RelisteningOnAPortTakenMeanwhileIsReported)
{
    Listen();
    Peer client = Serve();
    // Another program takes the port while the client is being served, in
    // the moment between the old listening socket and the new one.
    win->m_server->Destroy();
    win->m_server = nullptr;
    PumpPending();
    Listener holder(port);
    ASSERT_TRUE(holder.ok());
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return LogHas("Error: cannot listen as server"); })) << LogText();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(win->m_server, nullptr);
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

TEST_F(ServerRoleTest, WriteToAClientThatStopsReadingIsBoundedAndReported)
{
    Listen();
    Peer client = Serve();
    client.SetReceiveBuffer(4096);
    const int small = 4096;
    win->m_serverConnection->SetOption(SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

    // Far more than the socket buffers hold while the client does not read.
    std::string block(size_t{8} * 1024 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_FALSE(win->WriteToPeer(win->GetSendSocket(), block.data(), block.size()));
    const wxString log = LogText();
    const int at = log.Find("Error writing to client: only ");
    ASSERT_NE(at, wxNOT_FOUND) << "a partial write is reported";
    unsigned long sent = 0;
    ASSERT_TRUE(log.Mid(at + 30).BeforeFirst(' ').ToULong(&sent));
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, block.size());
    EXPECT_TRUE(log.Contains(
        wxString::Format("only %lu of %lu bytes were sent", sent, static_cast<unsigned long>(block.size()))));

    // Exactly the bytes reported as sent reach the client, and nothing else.
    std::string got = ReceiveAtLeast(client, sent);
    PumpFor(100);
    client.ReadAvailable(got);
    EXPECT_EQ(got.size(), sent);
    EXPECT_TRUE(got == block.substr(0, sent));
}

TEST_F(ServerRoleTest, AllByteValuesGoOutUnchanged)
{
    Listen();
    Peer client = Serve();
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    const SendTarget target = win->GetSendSocket();
    ASSERT_EQ(target.socket, win->m_serverConnection);
    EXPECT_STREQ(target.writeErrorLine, "Error writing to client");
    EXPECT_TRUE(win->WriteToPeer(target, every.data(), every.size()));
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
