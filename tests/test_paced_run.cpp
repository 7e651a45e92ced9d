// The paced run of loaded messages on its own: whatever ends a run, each
// message is either handed over or counted as not sent, never both and
// never neither.
#include "Harness.h"
#include "net/PacedSender.h"

#include <chrono>
#include <optional>

namespace {

std::deque<std::string> Numbered(size_t count)
{
    std::deque<std::string> messages;
    for (size_t i = 0; i < count; ++i)
        messages.push_back(std::to_string(i));
    return messages;
}

} // namespace

TEST(SendingPacedRun, EveryMessageIsHandedOverOrCountedWhateverEndsTheRun)
{
    using HandedOver = PacedSender::HandedOver;
    const struct
    {
        const char* name;
        size_t endsAt; // the message whose hand-over ends the run
        HandedOver how;
        size_t handedOver; // messages that went out
    } cases[] = {
        {"no end", 99, HandedOver::yes, 5},
        {"the writer fails on the third", 2, HandedOver::yesAndEnd, 3},
        {"the writer fails on the first", 0, HandedOver::yesAndEnd, 1},
        {"the writer fails on the last", 4, HandedOver::yesAndEnd, 5},
        {"no connection for the third", 2, HandedOver::noConnection, 2},
        {"no connection for the first", 0, HandedOver::noConnection, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> offered;
        std::optional<size_t> left;
        PacedSender run(
            [&](const std::string& message) {
                offered.push_back(message);
                return offered.size() == c.endsAt + 1 ? c.how : HandedOver::yes;
            },
            [&](size_t notSent) { left = notSent; }, std::chrono::milliseconds(1));
        run.Send(Numbered(5));
        ASSERT_TRUE(PumpUntil([&] { return !run.Running(); }));
        const size_t wentOut = c.how == HandedOver::noConnection ? offered.size() - 1 : offered.size();
        EXPECT_EQ(wentOut, c.handedOver);
        EXPECT_EQ(wentOut + left.value_or(0), 5u) << "handed over or counted, once";
        EXPECT_EQ(left.has_value(), c.handedOver < 5) << "said only when some were not sent";
        for (size_t i = 0; i < offered.size(); ++i)
            EXPECT_EQ(offered[i], std::to_string(i)) << "in order, each once";
    }
}

// Messages sent while a run goes on join its end: none leaves at once, and
// none closer to the one before than the pace.
TEST(SendingPacedRun, MessagesSentDuringARunJoinItsEndAtThePace)
{
    using Clock = std::chrono::steady_clock;
    const auto pace = std::chrono::milliseconds(20);
    std::vector<std::string> offered;
    std::vector<Clock::time_point> when;
    PacedSender run(
        [&](const std::string& message) {
            offered.push_back(message);
            when.push_back(Clock::now());
            return PacedSender::HandedOver::yes;
        },
        [](size_t) { ADD_FAILURE() << "nothing ends this run early"; }, pace);
    run.Send(Numbered(3));
    EXPECT_EQ(offered.size(), 1u) << "the first at once";
    run.Send({"3", "4"});
    EXPECT_EQ(offered.size(), 1u) << "the others wait their turn";
    ASSERT_TRUE(PumpUntil([&] { return !run.Running(); }));
    EXPECT_EQ(offered, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    for (size_t i = 1; i < when.size(); ++i)
        EXPECT_GE(when[i] - when[i - 1], pace) << "message " << i;
}
