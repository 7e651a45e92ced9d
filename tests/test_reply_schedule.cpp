// Answers that wait: handed over when due, never ahead of earlier ones.
#include "replies/ReplySchedule.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Checks a queue of answers that leave in the order added, each no sooner than its due time.
// AnswerOf builds answers told apart by rule number, and Rules reduces what TakeDue returns to
// those numbers. The order test passes its own times, so it needs no sleeping.
ReplySchedule::Answer AnswerOf(size_t rule, ReplySchedule::Clock::time_point due, size_t replies = 1)
{
    ReplySchedule::Answer answer;
    answer.rule = rule;
    answer.replies.assign(replies, "r");
    answer.due = due;
    return answer;
}

std::vector<size_t> Rules(const std::vector<ReplySchedule::Answer>& answers)
{
    std::vector<size_t> rules;
    rules.reserve(answers.size());
    for (const auto& answer : answers)
        rules.push_back(answer.rule);
    return rules;
}

} // namespace

TEST(ReplySchedule, AnswersLeaveWhenDueAndInTheOrderOfTheirRequests)
{
    const ReplySchedule::Clock::time_point t0{};
    ReplySchedule schedule;
    schedule.Add(AnswerOf(1, t0 + 500ms));
    schedule.Add(AnswerOf(2, t0 + 100ms)); // due sooner, but matched later
    schedule.Add(AnswerOf(3, t0 + 600ms));
    // The time of the first answer in line, not the earliest one: the second is due at 100 ms but
    // cannot leave before 500 ms.
    EXPECT_EQ(schedule.NextDue(), t0 + 500ms);
    EXPECT_TRUE(schedule.TakeDue(t0 + 499ms).empty()) << "the second waits behind the first";
    EXPECT_EQ(Rules(schedule.TakeDue(t0 + 500ms)), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(schedule.NextDue(), t0 + 600ms);
    EXPECT_EQ(Rules(schedule.TakeDue(t0 + 1s)), std::vector<size_t>{3});
    EXPECT_TRUE(schedule.Empty());
}

TEST(ReplySchedule, ClearCountsTheReplyMessagesDropped)
{
    ReplySchedule schedule;
    EXPECT_EQ(schedule.Clear(), 0u);
    schedule.Add(AnswerOf(1, {}, 2));
    schedule.Add(AnswerOf(2, {}, 3));
    // Counts messages, not answers: two in the first and three in the second.
    EXPECT_EQ(schedule.Clear(), 5u);
    EXPECT_TRUE(schedule.Empty());
    EXPECT_TRUE(schedule.TakeDue(ReplySchedule::Clock::now()).empty());
}
