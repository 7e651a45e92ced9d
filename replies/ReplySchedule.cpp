/*
 * Takes answers off the front of the queue as they fall due, or drops them all.
 */
#include "ReplySchedule.h"

std::vector<ReplySchedule::Answer> ReplySchedule::TakeDue(Clock::time_point now)
{
    std::vector<Answer> due;
    // With answers due at 50 then 20, a call at 30 takes nothing.
    while (!m_waiting.empty() && m_waiting.front().due <= now) {
        due.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    return due;
}

size_t ReplySchedule::Clear()
{
    size_t replies = 0;
    // Counted before clear() destroys the replies.
    for (const Answer& answer : m_waiting)
        replies += answer.replies.size();
    m_waiting.clear();
    return replies;
}
