// Send Once and Send T=1sec without a peer, Disconnect in every state, and
// socket events that arrive after their socket is gone.
#include "Harness.h"
#include "Peers.h"

#include <wx/tglbtn.h>

namespace {

// Ticks are driven by hand here, so a test can tie each send to an exact tick instead of to
// elapsed time.
class SendingTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the calls after it need the window.
        CtrlWinTest::SetUp();
        win->TickByHand();
        PumpPending();
    }
    // wxToggleButton::SetValue changes the button without raising an event, so the command a
    // user's click would cause is sent separately. Each call flips the state: tests call it in
    // pairs to switch on and off.
    void TogglePeriodic()
    {
        auto* toggle = dynamic_cast<wxToggleButton*>(win->FindWindow(ID_TOGGLE_PERIODIC));
        toggle->SetValue(!toggle->GetValue());
        Command(wxEVT_TOGGLEBUTTON, ID_TOGGLE_PERIODIC);
    }
};

} // namespace

TEST_F(SendingTest, SendOnceWithoutConnectionShowsABoxEvenForAnEmptyMessage)
{
    // Both texts must give the box, so the missing connection is noticed before the empty text is.
    // With a connection, an empty text is passed over silently.
    for (const char* text : {"", "hello"}) {
        win->m_messageText->SetValue(text);
        const wxString before = LogText();
        wxTEST_DIALOG(Click(ID_BUTTON_SEND),
                      ExpectMessageBox("Connection not established", wxOK | wxICON_EXCLAMATION));
        EXPECT_EQ(LogText(), before) << "nothing is logged";
    }
}

TEST_F(SendingTest, PeriodicSendWithoutConnectionLogsOncePerSecondOfTicks)
{
    TogglePeriodic();
    Tick();
    EXPECT_EQ(LogCount("Connection not established"), 1) << "the first tick after switching on";
    // These are ticks 2 to 10, none of them due; the single tick after the loop is the 11th, which
    // is.
    for (int i = 0; i < 9; ++i)
        Tick();
    EXPECT_EQ(LogCount("Connection not established"), 1);
    Tick();
    EXPECT_EQ(LogCount("Connection not established"), 2) << "then every tenth tick";
    TogglePeriodic();
    // Ticks 12 to 41 would have included three due ones, the 21st, 31st and 41st, had the button
    // stayed on.
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(LogCount("Connection not established"), 2) << "switched off";
}

TEST_F(SendingTest, PeriodicSendRepeatsTheMessageToTheServedClient)
{
    const int port = FreeLoopbackPort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    Click(ID_BUTTON_CONNECT);
    Peer client = Peer::ConnectTo(port);
    ASSERT_TRUE(PumpUntil([&] { return win->ServerHasClient(); }));
    win->m_messageText->SetValue("tick");
    TogglePeriodic();
    for (int i = 0; i < 21; ++i)
        Tick(); // sends on the 1st, 11th and 21st
    // Twelve bytes are three sends of four, with no separator or terminator between them.
    EXPECT_EQ(ReceiveAtLeast(client, 12), "ticktick" + std::string("tick"));
    EXPECT_EQ(LogCount(">> tick"), 3);

    // An empty message box sends nothing on the due ticks, and the phase runs on.
    win->m_messageText->SetValue("");
    // Ticks 22 to 31 hold one due tick, the 31st. A count of 1 after it shows that the period
    // started afresh there although nothing was sent.
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(LogCount(">> tick"), 3);
    EXPECT_EQ(win->PeriodicTicks(), 1);
}

TEST_F(SendingTest, DisconnectInEveryStateRestoresTheIdleLayout)
{
    Listener server;
    const int port = FreeLoopbackPort();
    const struct
    {
        const char* state;
        // The peer is handed in by the loop so that it outlives the step. Were it local to the
        // step, its end could close the connection and Disconnect would no longer be what ends it.
        std::function<void(Peer&)> enter;
        const char* expectedLine; // logged by Disconnect, or null
    } states[] = {
        {"server set-up failed",
         [&](Peer&) {
             win->m_serverPortText->SetValue("no-such-port");
             Click(ID_BUTTON_CONNECT);
         },
         nullptr},
        {"listening",
         [&](Peer&) {
             win->m_serverPortText->SetValue(wxString::Format("%d", port));
             Click(ID_BUTTON_CONNECT);
         },
         nullptr},
        {"serving",
         [&](Peer& peer) {
             win->m_serverPortText->SetValue(wxString::Format("%d", port));
             Click(ID_BUTTON_CONNECT);
             peer = Peer::ConnectTo(port);
             PumpUntil([&] { return win->ServerHasClient(); });
         },
         "Server: connection lost"},
        {"client connecting",
         [&](Peer&) {
             // Unlike the next state, this one neither ticks nor pumps after the click, so
             // Disconnect meets an attempt still under way.
             win->m_clientRadio->SetValue(true);
             win->m_clientPortText->SetValue(wxString::Format("%d", server.port()));
             Click(ID_BUTTON_CONNECT);
         },
         "Client: connection lost"},
        {"client connected",
         [&](Peer& peer) {
             win->m_clientRadio->SetValue(true);
             win->m_clientPortText->SetValue(wxString::Format("%d", server.port()));
             Click(ID_BUTTON_CONNECT);
             // Connecting gets both ticks and event loop time, since no timer ticks by itself
             // here. The limit of 40 rounds ends the loop if no connection comes about.
             for (int i = 0; i < 40 && !win->ClientConnected(); ++i) {
                 Tick();
                 PumpUntil([&] { return win->ClientSocket()->IsConnected(); }, 100);
             }
             PumpUntil([&] { return (peer = server.TryAccept()).connected(); });
         },
         "Client: connection lost"},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        Peer peer;
        // All states share one window, and a client state leaves the client radio chosen; the
        // client states choose it again themselves.
        win->m_serverRadio->SetValue(true);
        s.enter(peer);
        ExpectActiveLayout();
        // Events the sockets raised just before Disconnect are queued for
        // the role, which goes with Disconnect.
        for (wxSocketNotify kind : {wxSOCKET_INPUT, wxSOCKET_CONNECTION, wxSOCKET_LOST}) {
            // Only sockets that exist in this state get late events. AddPendingEvent queues a
            // copy, so nothing is handled until the event loop runs, which is after Disconnect.
            if (win->ServerConnection()) {
                wxSocketEvent late(TcpServerRole::kConnectionId);
                late.m_event = kind;
                late.SetEventObject(win->ServerConnection());
                win->ServerRole()->AddPendingEvent(late);
            }
            if (win->Listener()) {
                wxSocketEvent late(TcpServerRole::kListenerId);
                late.m_event = kind;
                late.SetEventObject(win->Listener());
                win->ServerRole()->AddPendingEvent(late);
            }
        }
        // The log grows across states, so only the increase counts: the second client state starts
        // with the line already there from the first.
        const int linesBefore = s.expectedLine ? LogCount(s.expectedLine) : 0;
        const wxString before = LogText();

        Click(ID_BUTTON_DISCONNECT);
        // Nothing is pumped between the click and these checks: the layout, status and socket
        // accessors must be right as soon as Disconnect returns.
        ExpectIdleLayout();
        EXPECT_EQ(Status(), "");
        EXPECT_EQ(win->Listener(), nullptr);
        EXPECT_EQ(win->ServerConnection(), nullptr);
        EXPECT_EQ(win->ClientSocket(), nullptr);
        EXPECT_FALSE(win->ClientActive());
        EXPECT_FALSE(win->ServerHasClient());
        if (s.expectedLine)
            EXPECT_EQ(LogCount(s.expectedLine), linesBefore + 1);
        else
            EXPECT_EQ(LogText(), before);

        // Then the queued events, a tick and idle time (when the sockets are
        // deleted) change nothing.
        const wxString settled = LogText();
        Tick();
        PumpPending();
        EXPECT_EQ(LogText(), settled);
        EXPECT_EQ(Status(), "");
    }
}

namespace {

// A connection in either role, whose peer the test holds.
class ConnectedSendingTest : public SendingTest
{
protected:
    // The listener is a member and already open when the client role starts, so the role has
    // something to connect to before the accept. The server role does not use it.
    Peer Connect(bool asServer)
    {
        if (asServer)
            return ServeClient();
        StartClientRole("127.0.0.1", server.port());
        return AcceptClientRole(server);
    }
    Listener server;
};

} // namespace

TEST_F(ConnectedSendingTest, EmptyMessageBoxSendsAndLogsNothing)
{
    Peer peer = Connect(true);
    win->m_messageText->SetValue("");
    const wxString before = LogText();
    Click(ID_BUTTON_SEND);
    // Gives any byte wrongly sent time to arrive before the peer is read.
    PumpFor(100);
    std::string got;
    peer.ReadAvailable(got);
    EXPECT_EQ(got, "");
    EXPECT_EQ(LogText(), before);
}

// Every sender, in both roles, on a connection whose peer has just reset it
// and before the loss has been noticed: the ">> " line, then the role's
// write-error line.
TEST_F(ConnectedSendingTest, WritesOnADeadConnectionAreReportedAfterTheSentLine)
{
    const struct
    {
        const char* sender;
        std::function<void()> send;
    } senders[] = {
        {"Send Once", [&] { Click(ID_BUTTON_SEND); }},
        {"Send T=1sec",
         [&] {
             // One tick is enough, as the first after switching on is due. Switching off again
             // keeps the periodic send out of the next sender's pass.
             TogglePeriodic();
             TickNow();
             TogglePeriodic();
         }},
        {"Send loaded messages",
         [&] {
             // The entry is queued with its quotes, while the log is searched for the bare word,
             // as for the other senders.
             win->m_sendQueue = {"\"dead\""};
             Menu(ID_MENU_SEND_QUEUE);
         }},
    };
    for (const bool asServer : {true, false}) {
        const wxString errorLine = asServer ? "Error writing to client" : "Error writing to server";
        for (const auto& s : senders) {
            SCOPED_TRACE(std::string(asServer ? "server role, " : "client role, ") + s.sender);
            win->m_serverRadio->SetValue(asServer);
            win->m_clientRadio->SetValue(!asServer);
            Peer peer = Connect(asServer);
            win->m_messageText->SetValue("dead");
            // The reset comes last before the send, with no event loop turn between. A turn there
            // could report the loss first, and the write would never be tried.
            peer.Reset();
            const int errorsBefore = LogCount(errorLine);
            s.send();
            ASSERT_TRUE(PumpUntil([&] { return LogCount(errorLine) == errorsBefore + 1; })) << LogText();
            const wxString log = LogText();
            // Searching from the end finds this pass's lines, not those of earlier senders. A
            // missing sent line gives npos, the largest value, and fails the comparison too.
            EXPECT_LT(log.rfind(">> dead"), log.rfind(errorLine));
            // Each pass must end idle, with its sockets deleted, before the next connects.
            Click(ID_BUTTON_DISCONNECT);
            PumpPending();
        }
    }
}
