// The engine on its own, as the console program runs it: no window, no
// display, real sockets on 127.0.0.1, and what it reports seen through its
// report interface and the log.
#include "ConsoleLoop.h"
#include "EngineTestKit.h"
#include "Peers.h"
#include "engine/Engine.h"
#include "engine/RecentSenders.h"
#include "engine/TcpClientRole.h"
#include "engine/UdpRole.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <string>
#include <vector>

// Runs the engine's TCP server, TCP client and UDP server roles against real loopback sockets, and
// checks the table of recent senders by itself. Each engine test starts a role with Listen or
// Connect, lets a peer act, then runs the loop until the reports or the log show the effect.
// Nothing is handled between those waits, so a check on an effect has to follow the wait for it.
// The server tests wait with LoopUntil, while the client role and the drop lines are waited for
// with TickUntil.
TEST_F(EngineTest, ServerRoleServesAClientAndListensAgainWhenItLeaves)
{
    const int port = FreeLoopbackPort();
    ASSERT_TRUE(Listen(port));
    EXPECT_EQ(reports.status, "Listening as server");
    EXPECT_FALSE(engine.TickHasWork()) << "a TCP server needs no tick";

    Peer client = Peer::ConnectTo(port);
    ASSERT_TRUE(LoopUntil([&] { return reports.peers == 1; }));
    EXPECT_EQ(reports.status, "Connected to client 127.0.0.1");
    EXPECT_TRUE(
        log.Has(wxString::Format("Server: new connection from client 127.0.0.1:%d", client.LocalPort())));

    // The length is given because a string built from the literal alone would end at the zero
    // byte, after "ab". The same byte has to arrive raw in the report but escaped in the log line.
    ASSERT_TRUE(client.Send(std::string("ab\0c", 4)));
    ASSERT_TRUE(LoopUntil([&] { return reports.received.size() == 4; }));
    EXPECT_EQ(reports.received, std::string("ab\0c", 4));
    EXPECT_TRUE(log.Has("<< ab\\x00c"));
    EXPECT_TRUE(engine.Received().Store().Empty()) << "the server role keeps nothing";

    engine.SetMessageBox([] { return wxString("pong"); });
    engine.SendOnce();
    std::string answer;
    ASSERT_TRUE(LoopUntil([&] {
        client.ReadAvailable(answer);
        return answer == "pong";
    }));

    client.Close();
    ASSERT_TRUE(LoopUntil([&] { return reports.ended == 1; }));
    EXPECT_EQ(reports.status, "Listening as server");
    ASSERT_TRUE(Peer::ConnectTo(port).connected()) << "it listens again";

    engine.Disconnect();
    EXPECT_EQ(reports.status, "");
    EXPECT_EQ(engine.CurrentRole(), nullptr);
}

// The toolkit closes the connection's descriptor as soon as it reads the
// client's end, before the role hears of it, while the watch for room still
// waits on it: the watch must neither be left behind nor fail to go.
TEST_F(EngineTest, AClientThatEndsWhileBytesWaitForItLeavesNoWatchBehind)
{
    const int port = FreeLoopbackPort();
    ASSERT_TRUE(Listen(port));
    Peer client = Peer::ConnectTo(port);
    // A small receive buffer and a client that never reads leave most of the 8 MiB sent below
    // (8,388,608 bytes) with no place to go, so bytes still wait when the client ends.
    client.SetReceiveBuffer(4096);
    ASSERT_TRUE(LoopUntil([&] { return reports.peers == 1; }));
    ASSERT_TRUE(engine.Writer().Send(engine.Target(), std::string(size_t{8} << 20, 'x')));
#ifndef _WIN32
    // Windows tells of room itself; elsewhere the event loop watches for it.
    ASSERT_TRUE(engine.Writer().WatchingForRoom()) << "bytes wait for the client";
#endif

    client.EndSending();
    ASSERT_TRUE(LoopUntil([&] { return reports.ended == 1; }));
    EXPECT_FALSE(engine.Writer().WatchingForRoom());
    int notSent = 0;
    for (const wxString& line : log.lines) {
        // Looks at every line logged so far, since a watch removed too late would show up as a log
        // message about its descriptor, not as a failed call.
        EXPECT_EQ(line.Find("descriptor"), wxNOT_FOUND) << line;
        notSent +=
            line.StartsWith("Error writing to client: ") && line.Contains(" bytes not sent (the connection");
    }
    EXPECT_EQ(notSent, 1) << "what waited is said not sent, once";
}

TEST_F(EngineTest, AServerThatCannotListenSaysSoAndRunsNoRole)
{
    // Holds its port until the test ends, so the engine's own attempt to listen there must fail.
    Listener taken;
    ASSERT_TRUE(taken.ok());
    EXPECT_FALSE(Listen(taken.port()));
    EXPECT_EQ(engine.CurrentRole(), nullptr);
    EXPECT_TRUE(log.Has(wxString::Format(
        "Error: cannot listen as server on 127.0.0.1:%d (port in use or address not on this host)",
        taken.port())));

    engine.SendOnce();
    // Comparing the whole list also shows that the failed Listen raised no box of its own: that
    // error goes to the log alone.
    EXPECT_EQ(reports.boxes, std::vector<wxString>{"Connection not established"});
}

TEST_F(EngineTest, ClientRoleConnectsOnTheTickKeepsWhatItReceivesAndTriesAgainAfterALoss)
{
    Listener server;
    ASSERT_TRUE(engine.Connect("127.0.0.1", wxString::Format("%d", server.port()), Engine::Transport::tcp));
    EXPECT_TRUE(engine.TickHasWork());
    Peer peer;
    ASSERT_TRUE(TickUntil([&] {
        // The condition runs many times. Without this guard a later TryAccept, finding nobody,
        // would replace the accepted peer with an unconnected one.
        if (!peer.connected())
            peer = server.TryAccept();
        return reports.peers == 1;
    }));
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.Send("hello"));
    ASSERT_TRUE(TickUntil([&] { return reports.received == "hello"; }));
    EXPECT_EQ(engine.Received().Store().Count(), 1u) << "the client role keeps what it receives";

    peer.Close();
    ASSERT_TRUE(TickUntil([&] { return reports.ended == 1; }));
    EXPECT_TRUE(log.Has("Connection lost"));
    // The listener has stayed open on the same port all along, so a second connection here can
    // only come from a new attempt by the role.
    ASSERT_TRUE(TickUntil([&] { return server.TryAccept().connected(); })) << "it tries again";
}

TEST_F(EngineTest, UdpServerAnnouncesEachNewSenderAndAnswersTheLastOne)
{
    const int port = FreeUdpPort();
    ASSERT_TRUE(engine.Listen([] { return wxString("127.0.0.1"); }, wxString::Format("%d", port),
                              Engine::Transport::udp));
    UdpPeer first;
    UdpPeer second;
    ASSERT_TRUE(first.SendTo(port, "one"));
    // Waiting after each datagram fixes the order of arrival, which two separate sockets do not
    // guarantee by themselves. The order matters because the answer must go to the last sender.
    ASSERT_TRUE(LoopUntil([&] { return reports.peers == 1; }));
    ASSERT_TRUE(second.SendTo(port, "two"));
    ASSERT_TRUE(LoopUntil([&] { return reports.peers == 2; }));
    ASSERT_TRUE(first.SendTo(port, "three"));
    // Waits on the datagram count, as the peer count is already 2 and must not change for "three".
    ASSERT_TRUE(LoopUntil([&] { return reports.datagrams == 3; }));
    EXPECT_EQ(reports.peers, 2) << "a sender is announced once";

    engine.SetMessageBox([] { return wxString("back"); });
    engine.SendOnce();
    std::string got;
    ASSERT_TRUE(LoopUntil([&] { return first.Receive(got); }));
    EXPECT_EQ(got, "back") << "the answer goes to whoever sent last";
    EXPECT_FALSE(second.Receive(got));
}

// Two bursts that overflow a small receive buffer, a second apart: each line
// tells the datagrams dropped since the line before, so that the lines add
// up to what was sent and not received.
TEST_F(EngineTest, EachDropLineTellsTheDatagramsDroppedSinceTheLastOne)
{
    // Set before Listen, so that the role starts with the small buffer. One burst carries 300 *
    // 200 = 60,000 bytes, far more than the 4096 asked for.
    engine.SetUdpReceiveBuffer(4096);
    const int port = FreeUdpPort();
    ASSERT_TRUE(engine.Listen([] { return wxString("127.0.0.1"); }, wxString::Format("%d", port),
                              Engine::Transport::udp));
    const auto* role = dynamic_cast<UdpRole*>(engine.CurrentRole());
    if (!role->Channel()->CountsDrops())
        GTEST_SKIP() << "this system does not count a socket's drops";
    UdpPeer sender;
    const int burst = 300;
    const auto send = [&] {
        // A failed ASSERT in here leaves only the lambda, not the test; the waits below would then
        // run on with fewer datagrams than 2 * burst.
        for (int i = 0; i < burst; ++i)
            ASSERT_TRUE(sender.SendTo(port, std::string(200, 'd')));
    };
    std::vector<unsigned long> told;
    const auto dropLines = [&] {
        // Rebuilt from the whole log at each call, so that a line seen by an earlier call is not
        // counted twice.
        told.clear();
        for (const wxString& line : log.lines) {
            unsigned long count = 0;
            // A line counts only if the text before its first space is a number, which is taken as
            // the drops it tells.
            if (line.Contains(" dropped by the system (receive buffer full)") &&
                line.BeforeFirst(' ').ToULong(&count))
                told.push_back(count);
        }
        return told.size();
    };
    // The event loop does not run during a burst, so the role reads nothing meanwhile and the
    // receive buffer overflows.
    send();
    ASSERT_TRUE(TickUntil([&] { return dropLines() == 1; }));
    send();
    ASSERT_TRUE(TickUntil([&] { return dropLines() == 2; })) << "the next line comes a second later";
    const auto sum = [&] { return told[0] + told[1]; };
    // If 280 and then 270 datagrams were dropped, the lines must say 280 and 270, which with 50
    // received makes 600. A second line giving the running total of 550 would count the first 280
    // twice. The loop goes on because datagrams may still wait to be read when the second line
    // appears.
    EXPECT_TRUE(LoopUntil([&] { return reports.datagrams + sum() == static_cast<unsigned long>(2 * burst); }))
        << told[0] << " and " << told[1] << " dropped, " << reports.datagrams << " received of " << 2 * burst;
}

TEST(RecentSenders, KeepsTheMostRecentlySeenAndAnnouncesAForgottenOneAgain)
{
    RecentSenders senders(3);
    // The address is the same for all, so the port alone tells these senders apart.
    const auto at = [](unsigned short port) { return Endpoint{IpAddress(), port}; };
    EXPECT_TRUE(senders.Seen(at(1)));
    EXPECT_TRUE(senders.Seen(at(2)));
    EXPECT_TRUE(senders.Seen(at(3)));
    EXPECT_FALSE(senders.Seen(at(1))) << "seen again: now the most recent";
    EXPECT_TRUE(senders.Seen(at(4))) << "forgets 2, the least recently seen";
    EXPECT_EQ(senders.Size(), 3u);
    // From the least recent, the order after 4 came in is 3, 1, 4. Had the second sight of 1 not
    // moved it up, 1 would have been forgotten in place of 2 and would count as new here.
    EXPECT_FALSE(senders.Seen(at(1)));
    EXPECT_TRUE(senders.Seen(at(2))) << "forgotten, so new again";
}
