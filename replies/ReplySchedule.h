// The answers of reply rules that wait before they go, in the order of the
// requests they answer: an answer due sooner never overtakes one matched
// earlier. Pure: the caller gives the time and hands over what is due.
#ifndef QUILLON_REPLIES_REPLYSCHEDULE_H
#define QUILLON_REPLIES_REPLYSCHEDULE_H

#include <chrono>
#include <deque>
#include <string>
#include <vector>

class ReplySchedule
{
public:
    using Clock = std::chrono::steady_clock;

    // The replies one match brought, and when they are due.
    struct Answer
    {
        size_t rule = 0; // its number in the listing, from 1
        size_t line = 0; // its when: line in the file
        int waitMs = 0;
        std::vector<std::string> replies;
        Clock::time_point due{};
    };

    // Queues an answer behind those already waiting.
    void Add(Answer answer) { m_waiting.push_back(std::move(answer)); }
    // The answers due at `now`, from the front; the first one not due yet
    // holds back those behind it.
    std::vector<Answer> TakeDue(Clock::time_point now);
    bool Empty() const { return m_waiting.empty(); }
    // When the front answer is due; only when one waits.
    Clock::time_point NextDue() const { return m_waiting.front().due; }
    // Drops every waiting answer; returns how many reply messages they held.
    size_t Clear();

private:
    std::deque<Answer> m_waiting;
};

#endif
