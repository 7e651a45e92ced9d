// Both roles over IPv6, on ::1 only: served and serving like IPv4, with the
// address in brackets wherever a port follows it.
#include "Harness.h"
#include "Peers.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// The window sees 127.0.0.1 and ::1 as its interfaces' addresses.
class Ipv6Test : public CtrlWinTest
{
protected:
    // Binding a temporary listener to port 0 on ::1 shows whether IPv6 loopback works. GTEST_SKIP
    // returns from here and the test body does not run, so no window is started on such a machine.
    void SetUp() override
    {
        if (!Listener(0, "::1").ok())
            GTEST_SKIP() << "this machine has no IPv6 loopback";
        // The order matters: ::1 comes second, which makes it selection 1 in the server's address
        // list.
        StartWindow({LoopbackInterface(), {"lo", AF_INET6, "::1", true, true}}, wxArrayString());
        // From here on the tests drive the tick themselves, which lets them count connection
        // attempts exactly.
        win->TickByHand();
        PumpPending();
    }
};

} // namespace

TEST_F(Ipv6Test, ServerOnIpv6ServesAnIpv6ClientLikeAnIpv4One)
{
    ASSERT_EQ(win->m_serverIpChoice->GetCount(), 2u);
    EXPECT_EQ(win->m_serverIpChoice->GetString(1), "::1");
    win->m_serverIpChoice->SetSelection(1);
    const int port = FreeLoopbackPort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    Click(ID_BUTTON_CONNECT);
    EXPECT_EQ(Status(), "Listening as server") << LogText();
    EXPECT_FALSE(Peer::ConnectTo(port, "127.0.0.1").connected()) << "listening on ::1 only";

    Peer client = Peer::ConnectTo(port, "::1");
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(PumpUntil([&] { return win->ServerHasClient(); }));
    // The client's own port picks out this connection. Brackets appear here because a port
    // follows; the status below shows the address alone, without them.
    EXPECT_EQ(LogCount(wxString::Format("Server: new connection from client [::1]:%d", client.LocalPort())),
              1)
        << LogText();
    EXPECT_EQ(Status(), "Connected to client ::1");

    // The explicit length of 4 keeps the zero byte and the "!" after it; built from the literal
    // alone, the string would end at "v6".
    ASSERT_TRUE(client.Send(std::string("v6\0!", 4)));
    EXPECT_TRUE(PumpUntil([&] { return LogCount("<< v6\\x00!") == 1; }));
    win->m_messageText->SetValue("back");
    Click(ID_BUTTON_SEND);
    EXPECT_EQ(ReceiveAtLeast(client, 4), "back");

    // When it leaves, the server listens again on ::1.
    client.Close();
    // The connection below needs the listener to be back, so the wait covers both the logged loss
    // and the new listener.
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Server: connection lost") == 1 && win->Listener(); }));
    EXPECT_TRUE(Peer::ConnectTo(port, "::1").connected());
}

TEST_F(Ipv6Test, PortInUseOnIpv6IsReportedInBrackets)
{
    // The holder keeps its system-chosen port bound until the test ends, so the window's own
    // attempt to listen there must fail.
    Listener holder(0, "::1");
    win->m_serverIpChoice->SetSelection(1);
    win->m_serverPortText->SetValue(wxString::Format("%d", holder.port()));
    Click(ID_BUTTON_CONNECT);
    EXPECT_EQ(
        LogCount(wxString::Format("Error: cannot listen as server on [::1]:%d (port in use or address not "
                                  "on this host)",
                                  holder.port())),
        1)
        << LogText();
}

TEST_F(Ipv6Test, ClientConnectsToAnIpv6ServerWithOrWithoutBrackets)
{
    Listener server(0, "::1");
    ASSERT_TRUE(server.ok());
    for (const char* typed : {"::1", "[::1]"}) {
        SCOPED_TRACE(typed);
        const wxString where = wxString::Format("[::1]:%d", server.port());
        // This counts opening lines, not losses. It is a baseline taken before the role starts, so
        // that lines logged in the first round do not count in the second.
        const int lossesBefore = LogCount("Opening client connection to server at " + where);
        StartClientRole(typed, server.port());
        EXPECT_EQ(Status(), "Connecting as client to " + where);
        Peer peer = AcceptClientRole(server);
        ASSERT_TRUE(peer.connected());
        EXPECT_EQ(Status(), "Connected as client to server " + where);
        ASSERT_TRUE(peer.Send("from v6"));
        // The tick is stopped, so the condition has to tick as well as look.
        PumpUntil([&] {
            Tick();
            return !win->m_rcvQueue.Empty();
        });
        // The last entry is compared, since the queue may still hold the text received in the
        // previous round.
        EXPECT_EQ(Received().back(), "from v6");

        // The server goes away: the loss and the retries show the same form.
        peer.Close();
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return !win->ClientConnected();
        }));
        EXPECT_EQ(LogCount("Opening client connection to server at " + where), lossesBefore + 1);
        // Ends the retries, so that the next round can start the client role afresh with the other
        // spelling.
        Click(ID_BUTTON_DISCONNECT);
    }
}

// A zone is kept and shown in brackets; one the system does not know makes
// every attempt say so, instead of failing unseen.
TEST_F(Ipv6Test, AZoneIsShownAndAnAddressTheSystemRefusesIsReportedAtEachAttempt)
{
    Listener server(0, "::1");
    ASSERT_TRUE(server.ok());
    StartClientRole("::1%no-such-zone", server.port());
    // The doubled "%%" is the format's escape for a single "%", so the expected text reads
    // "[::1%no-such-zone]:" and the port.
    const wxString where = wxString::Format("[::1%%no-such-zone]:%d", server.port());
    EXPECT_EQ(Status(), "Connecting as client to " + where);
    const wxString line = "Error: cannot connect to " + where + " (the system does not take this address)";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Ten ticks bring one attempt: the line must be there once after 10 ticks and twice after
        // 20. An exact count catches a silent attempt as well as a line logged too often.
        for (int i = 0; i < 10; ++i)
            Tick();
        EXPECT_EQ(LogCount(line), attempt) << LogText().Right(300);
    }
    // The server does listen on ::1 at this port, so a connection here would mean that the zone
    // had been dropped and the bare address used.
    EXPECT_FALSE(server.TryAccept().connected());
}
