// Datagrams waiting for room, against a socket stand-in that takes a given
// number of datagrams: each one whole, in order, to its own destination,
// within the bound, and one the system turns down dropped alone.
#include "net/DatagramQueue.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Result = DatagramSocket::Result;
using Outcome = DatagramQueue::Outcome;

// Takes `room` datagrams, then is full; answers each datagram whose bytes
// are listed in `turnDown` with that result instead.
struct FakeSocket
{
    size_t room = 0;
    std::vector<std::pair<std::string, Result>> turnDown;
    std::vector<std::pair<std::string, unsigned short>>
        wire; // bytes, and the port they went to (0: connected)

    DatagramQueue::Sender Sender()
    {
        return [this](const std::string& bytes, const Endpoint* to) {
            for (const auto& refusal : turnDown)
                if (refusal.first == bytes)
                    return refusal.second;
            if (room == 0)
                return Result::wouldBlock;
            --room;
            wire.emplace_back(bytes, to ? to->port : 0);
            return Result::done;
        };
    }
};

Endpoint Port(unsigned short port)
{
    Endpoint endpoint;
    IpAddress::FromText("127.0.0.1", endpoint.address);
    endpoint.port = port;
    return endpoint;
}

} // namespace

TEST(DatagramQueue, DatagramsWaitWholeInOrderWithTheirDestinationsWithinTheBound)
{
    DatagramQueue queue(10);
    FakeSocket socket;
    socket.room = 1;
    const Endpoint a = Port(1001);
    const Endpoint b = Port(1002);
    const struct
    {
        std::string bytes;
        const Endpoint* to;
        Outcome outcome;
        size_t pending;
    } steps[] = {
        {"first", &a, Outcome::sent, 0},      // room for one
        {"second", &b, Outcome::queued, 6},   // full: it waits whole
        {"3rd", nullptr, Outcome::queued, 9}, // behind the waiting one
        {"four", &a, Outcome::tooMuch, 9},    // 9 + 4 would pass the bound of 10
        {"5", &a, Outcome::queued, 10},       // exactly the bound
    };
    for (const auto& step : steps) {
        EXPECT_EQ(queue.Send(step.bytes, step.to, socket.Sender()), step.outcome) << step.bytes;
        EXPECT_EQ(queue.Pending(), step.pending) << step.bytes;
    }
    std::vector<size_t> notSent;
    const auto noFailure = [&](size_t bytes, Result) { notSent.push_back(bytes); };
    socket.room = 2;
    queue.Flush(socket.Sender(), noFailure);
    EXPECT_EQ(queue.Pending(), 1u);
    socket.room = 5;
    queue.Flush(socket.Sender(), noFailure);
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(notSent.empty());
    const std::vector<std::pair<std::string, unsigned short>> expected{
        {"first", 1001}, {"second", 1002}, {"3rd", 0}, {"5", 1001}};
    EXPECT_EQ(socket.wire, expected);

    // Nothing waits now: a datagram is taken whatever the bound.
    socket.room = 0;
    EXPECT_EQ(queue.Send(std::string(64, 'x'), &a, socket.Sender()), Outcome::queued);
    EXPECT_EQ(queue.Pending(), 64u);
}

TEST(DatagramQueue, ADatagramTurnedDownIsToldAndTheOthersGoOn)
{
    DatagramQueue queue;
    FakeSocket socket;
    socket.turnDown = {{"refused now", Result::refused}, {"failed now", Result::failed}};
    EXPECT_EQ(queue.Send("refused now", nullptr, socket.Sender()), Outcome::refused);
    EXPECT_EQ(queue.Send("failed now", nullptr, socket.Sender()), Outcome::failed);
    EXPECT_TRUE(queue.Empty()) << "a datagram turned down at once does not wait";

    for (const char* bytes : {"a", "refused now", "b", "failed now", "c"})
        queue.Send(bytes, nullptr, socket.Sender());
    std::vector<std::pair<size_t, Result>> notSent;
    socket.room = 10;
    queue.Flush(socket.Sender(), [&](size_t bytes, Result why) { notSent.emplace_back(bytes, why); });
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(notSent, (std::vector<std::pair<size_t, Result>>{{11, Result::refused}, {10, Result::failed}}));
    ASSERT_EQ(socket.wire.size(), 3u);
    EXPECT_EQ(socket.wire[2].first, "c");
}

// An empty datagram is a datagram: while one waits, the next waits behind
// it even when the socket has room again, and both go in order.
TEST(DatagramQueue, AWaitingEmptyDatagramIsNotOvertaken)
{
    DatagramQueue queue(10);
    FakeSocket socket;
    EXPECT_EQ(queue.Send("", nullptr, socket.Sender()), Outcome::queued);
    EXPECT_FALSE(queue.Empty());
    EXPECT_EQ(queue.Pending(), 0u);
    socket.room = 1;
    EXPECT_EQ(queue.Send("next", nullptr, socket.Sender()), Outcome::queued);
    EXPECT_TRUE(socket.wire.empty()) << "sent ahead of the empty one";
    EXPECT_EQ(queue.Send(std::string(7, 'x'), nullptr, socket.Sender()), Outcome::tooMuch)
        << "4 waiting bytes and 7 more pass the bound of 10";
    socket.room = 5;
    queue.Flush(socket.Sender(), [](size_t, Result) { ADD_FAILURE() << "nothing is turned down"; });
    EXPECT_TRUE(queue.Empty());
    const std::vector<std::pair<std::string, unsigned short>> expected{{"", 0}, {"next", 0}};
    EXPECT_EQ(socket.wire, expected);
}
