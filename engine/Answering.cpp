#include "Answering.h"

#include "../formats/ReadableText.h"
#include "../formats/ReplyRules.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <memory>

Answering::Answering(HandOver handOver, SlicedLog& listing)
    : m_handOver(std::move(handOver)),
      m_listing(listing),
      m_timer(this)
{
    Bind(wxEVT_TIMER, &Answering::OnTimer, this, m_timer.GetId());
}

Answering::~Answering() = default;

void Answering::Load(const std::string& content, bool hex)
{
    ReplyRules parsed = ParseReplyRules(content);
    List(parsed, hex);
    m_matcher = ReplyMatcher(std::move(parsed.rules));
    m_on = HasRules();
}

// Errors first, then each rule with the line of the file it starts on: as
// written in the text view, as bytes in the hex view. A long list is logged
// a slice at a time, as a message file's is.
void Answering::List(const ReplyRules& parsed, bool hex)
{
    auto lines = std::make_shared<std::vector<wxString>>();
    for (const ReplyRulesError& error : parsed.errors)
        lines->push_back(ReadableText(ReplyRulesErrorText(error)));
    lines->emplace_back("--- BEGIN REPLY RULES ---");
    for (size_t i = 0; i < parsed.rules.size(); ++i) {
        const ReplyRule& rule = parsed.rules[i];
        lines->push_back(wxString::Format("Rule %lu (line %lu) when: ", static_cast<unsigned long>(i + 1),
                                          static_cast<unsigned long>(rule.line)) +
                         (hex ? wxString(PatternHex(rule)) : ReadableText(rule.whenText)));
        for (const ReplyTemplate& send : rule.sends)
            lines->push_back("  send: " + (hex ? wxString(ReplyHex(send)) : ReadableText(send.text)));
        if (rule.waitMs > 0)
            lines->push_back(wxString::Format("  wait: %d", rule.waitMs));
    }
    lines->emplace_back("--- END REPLY RULES ---");
    lines->push_back(wxString::Format(parsed.rules.empty() ? "%lu reply rules loaded, answering off"
                                                           : "%lu reply rules loaded, answering on",
                                      static_cast<unsigned long>(parsed.rules.size())));
    m_listing.Add([lines, next = size_t{0}](wxString& line) mutable {
        if (next == lines->size())
            return false;
        line = (*lines)[next++];
        return true;
    });
}

void Answering::Switch(bool on)
{
    on = on && HasRules();
    if (on == m_on)
        return;
    if (!on)
        Stop("answering was switched off");
    m_on = on;
    wxLogMessage("%s",
                 on ? "Answering with reply rules switched on" : "Answering with reply rules switched off");
}

// Over UDP each datagram is a request of its own: nothing is carried from
// one to the next, and the answer goes to that datagram's sender.
void Answering::Answer(const std::string& block, bool datagram, const std::optional<Endpoint>& to)
{
    if (!m_on)
        return;
    if (datagram)
        m_matcher.Reset();
    const auto now = ReplySchedule::Clock::now();
    for (const ReplyMatcher::Match& match : m_matcher.Feed(block)) {
        const ReplyRule& rule = m_matcher.Rules()[match.rule];
        ReplySchedule::Answer answer;
        answer.rule = match.rule + 1;
        answer.line = rule.line;
        answer.waitMs = rule.waitMs;
        answer.replies = m_matcher.Replies(match);
        answer.due = now + std::chrono::milliseconds(rule.waitMs);
        if (rule.waitMs == 0 && m_waiting.Empty()) {
            m_handOver(answer, to);
            continue;
        }
        m_waiting.Add(std::move(answer));
        m_waitingTo.push_back(to);
        if (!m_timer.IsRunning())
            Schedule();
    }
}

// A timer may fire a little early; the clock decides what is due.
void Answering::Schedule()
{
    if (m_waiting.Empty())
        return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(m_waiting.NextDue() - ReplySchedule::Clock::now());
    m_timer.StartOnce(static_cast<int>(std::max<long long>(wait.count(), 1)));
}

void Answering::OnTimer(wxTimerEvent& /*event*/)
{
    for (const ReplySchedule::Answer& answer : m_waiting.TakeDue(ReplySchedule::Clock::now())) {
        const std::optional<Endpoint> to = m_waitingTo.front();
        m_waitingTo.pop_front();
        m_handOver(answer, to);
    }
    Schedule();
}

// What the connection sent so far no longer counts, and the answers still
// waiting for their time are dropped, in one line that says why.
void Answering::Stop(const char* why)
{
    m_matcher.Reset();
    m_timer.Stop();
    m_waitingTo.clear();
    const size_t dropped = m_waiting.Clear();
    if (dropped > 0)
        wxLogMessage("%s", wxString::Format("Reply rules: %lu waiting reply messages were not sent (%s)",
                                            static_cast<unsigned long>(dropped), why));
}
