// The outgoing byte queue against a socket stand-in that takes what it is
// told to: whole or refused messages, order kept, a broken connection.
#include "net/OutgoingQueue.h"

#include <gtest/gtest.h>

namespace {

// Takes up to `room` bytes per write, then reports itself full; fails every
// write once `broken`.
struct FakeSocket
{
    size_t room = 0;
    bool broken = false;
    std::string wire;

    OutgoingQueue::Writer Writer()
    {
        return [this](const char* data, size_t length) {
            if (broken)
                return OutgoingQueue::Written{0, true};
            const size_t taken = std::min(room, length);
            wire.append(data, taken);
            room -= taken;
            return OutgoingQueue::Written{taken, false};
        };
    }
};

using Outcome = OutgoingQueue::Outcome;

} // namespace

TEST(OutgoingQueue, WritesWhatFitsKeepsTheRestInOrderAndRefusesWholeBeyondTheLimit)
{
    OutgoingQueue queue(10);
    FakeSocket socket;
    socket.room = 4;
    const struct
    {
        std::string message;
        Outcome outcome;
        size_t taken;
        size_t pending;
    } steps[] = {
        {"abc", Outcome::sent, 3, 0},      // fits
        {"defghi", Outcome::queued, 1, 5}, // one byte of room left
        {"jklm", Outcome::queued, 0, 9},   // behind the waiting bytes, even with room
        {"no", Outcome::refused, 0, 9},    // 9 + 2 would pass the limit of 10
        {"n", Outcome::queued, 0, 10},     // exactly the limit
    };
    for (const auto& step : steps) {
        const OutgoingQueue::Result result = queue.Send(step.message, socket.Writer());
        EXPECT_EQ(result.outcome, step.outcome) << step.message;
        EXPECT_EQ(result.taken, step.taken) << step.message;
        EXPECT_EQ(queue.Pending(), step.pending) << step.message;
    }
    size_t lost = 0;
    socket.room = 6;
    EXPECT_TRUE(queue.Flush(socket.Writer(), lost));
    EXPECT_EQ(queue.Pending(), 4u);
    socket.room = 100;
    EXPECT_TRUE(queue.Flush(socket.Writer(), lost));
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(socket.wire, "abcdefghijklmn") << "whole messages, in order; the refused one nowhere";
}

// The limit holds back what would wait behind waiting bytes, not one
// message larger than it that finds the way clear.
TEST(OutgoingQueue, OneMessageLargerThanTheLimitIsTakenWhenNothingWaits)
{
    OutgoingQueue queue(10);
    FakeSocket socket;
    socket.room = 3;
    const std::string large(25, 'L');
    const OutgoingQueue::Result result = queue.Send(large, socket.Writer());
    EXPECT_EQ(result.outcome, Outcome::queued);
    EXPECT_EQ(result.taken, 3u);
    EXPECT_EQ(queue.Pending(), 22u);
    EXPECT_EQ(queue.Send("x", socket.Writer()).outcome, Outcome::refused) << "behind it, the limit holds";
    socket.room = 100;
    size_t lost = 0;
    EXPECT_TRUE(queue.Flush(socket.Writer(), lost));
    EXPECT_EQ(socket.wire, large);
}

TEST(OutgoingQueue, ABrokenConnectionIsReportedWithWhatWasNotSent)
{
    OutgoingQueue queue;
    FakeSocket socket;
    socket.room = 2;
    EXPECT_EQ(queue.Send("abcdef", socket.Writer()).outcome, Outcome::queued);
    socket.broken = true;
    size_t lost = 0;
    EXPECT_FALSE(queue.Flush(socket.Writer(), lost));
    EXPECT_EQ(lost, 4u);
    EXPECT_EQ(queue.Pending(), 0u);

    const OutgoingQueue::Result failed = queue.Send("xyz", socket.Writer());
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.taken, 0u);

    // Broken after part of a message went out: how much did is told.
    FakeSocket partial;
    partial.room = 3;
    OutgoingQueue other;
    auto write = partial.Writer();
    auto breakAfterRoom = [&](const char* data, size_t length) {
        if (partial.room == 0)
            partial.broken = true;
        return write(data, length);
    };
    const OutgoingQueue::Result cut = other.Send("abcdef", breakAfterRoom);
    EXPECT_EQ(cut.outcome, Outcome::failed);
    EXPECT_EQ(cut.taken, 3u);
    EXPECT_EQ(other.Clear(), 0u);
}
