// Numeric addresses are used as they are, in both roles and both families:
// nothing asks the name server for their host names, so a name server that
// does not answer never holds the window. The look-up guard stands in for
// such a name server: each address under test is one whose reverse look-up
// would take seconds.
#include "Harness.h"
#include "Peers.h"

#include <cstdlib>
#include <string>

namespace {

const double kStallBoundMs = 1000;
const char kSlowMs[] = "3000"; // three bounds: a look-up cannot pass unseen

// Makes the reverse look-up of `address` (and a forward one of it as a
// name) wait, then fail, while it lives.
class SlowLookUpOf
{
public:
    explicit SlowLookUpOf(const char* address)
    {
        setenv("QUILLON_SLOW_LOOKUP", address, 1);
        setenv("QUILLON_SLOW_LOOKUP_MS", kSlowMs, 1);
    }
    ~SlowLookUpOf()
    {
        unsetenv("QUILLON_SLOW_LOOKUP");
        unsetenv("QUILLON_SLOW_LOOKUP_MS");
    }
};

class LiveWindowLookupTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        CtrlWinTest::SetUp();
        // Loopback addresses only; the window offers them in this order.
        StartWindow({LoopbackInterface(),
                     {"lo", AF_INET, "127.0.0.2", true, true},
                     {"lo", AF_INET6, "::1", true, true}},
                    wxArrayString());
        win->TickByHand();
        PumpPending();
    }
    int IndexOffered(const char* address) const { return win->m_serverIpChoice->FindString(address); }
};

} // namespace

// Listening, accepting and announcing the client, and listening again once
// it has left.
TEST_F(LiveWindowLookupTest, ServingOnANumericAddressLooksNothingUp)
{
    for (const char* address : {"127.0.0.2", "::1"}) {
        SCOPED_TRACE(address);
        if (std::string(address) == "::1" && !Listener(0, "::1").ok())
            continue; // no IPv6 loopback here
        SlowLookUpOf slow(address);
        StallProbe probe;
        ASSERT_NE(IndexOffered(address), wxNOT_FOUND);
        win->m_serverIpChoice->SetSelection(IndexOffered(address));
        const int port = FreeLoopbackPort();
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
        win->m_serverRadio->SetValue(true);
        Click(ID_BUTTON_CONNECT);
        ASSERT_EQ(Status(), "Listening as server") << LogText();
        Peer client = Peer::ConnectTo(port, address);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(PumpUntil([&] { return win->ServerHasClient(); }));
        client.Close();
        ASSERT_TRUE(PumpUntil([&] { return !win->ServerHasClient() && win->Listener(); }));
        PumpFor(100);
        EXPECT_LT(probe.LongestMs(), kStallBoundMs);
        Click(ID_BUTTON_DISCONNECT);
    }
}

// 127.0.0.3 stands for a server on a network whose name server is down.
TEST_F(LiveWindowLookupTest, ConnectingToANumericAddressLooksNothingUp)
{
    for (const char* address : {"127.0.0.2", "127.0.0.3", "::1"}) {
        SCOPED_TRACE(address);
        Listener server(0, address);
        if (!server.ok())
            continue; // no IPv6 loopback here
        SlowLookUpOf slow(address);
        StallProbe probe;
        StartClientRole(address, server.port());
        Peer peer = AcceptClientRole(server);
        ASSERT_TRUE(peer.connected()) << LogText();
        PumpFor(100);
        EXPECT_LT(probe.LongestMs(), kStallBoundMs);
        Click(ID_BUTTON_DISCONNECT);
    }
}
