// Reply rules: loading a file of them, and answering each request the peer
// sends with them, in either role. The rules' format is formats/ReplyRules,
// the finding of requests replies/ReplyMatcher; this file only wires them
// to the menus, the received blocks and the peer writer.
#include "CtrlWin.h"

#include "../formats/ReplyRules.h"
#include "../logwin/LogVerbatim.h"

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

const wxString kRulesWildcard =
    wxString("text files (*.txt)|*.txt|all files|") + wxFileSelectorDefaultWildcardStr;

wxString RuleName(size_t number, size_t line)
{
    return wxString::Format("Reply rule %lu (line %lu)", static_cast<unsigned long>(number),
                            static_cast<unsigned long>(line));
}

} // namespace

void CtrlWin::OnLoadReplyRules(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, "Load reply rules", "", "", kRulesWildcard, wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK)
        LoadReplyRulesFile(dialog.GetPath());
}

// The rules of the file replace those loaded before; answering is on with
// them, or off when the file holds none. Answers already waiting for their
// time still go: they answer requests that came before the load.
void CtrlWin::LoadReplyRulesFile(const wxString& path)
{
    std::string content;
    if (!ReadLoadedFile(path, content))
        return;
    ReplyRules parsed = ParseReplyRules(content);
    ListReplyRules(parsed);
    m_replies = ReplyMatcher(std::move(parsed.rules));
    m_answering = !m_replies.Rules().empty();
    wxMenuBar* bar = GetMenuBar();
    bar->Enable(ID_MENU_ANSWER_WITH_RULES, m_answering);
    bar->Check(ID_MENU_ANSWER_WITH_RULES, m_answering);
}

// Errors first, then each rule with the line of the file it starts on: as
// written in the text view, as bytes in the hex view. A long list is logged
// a slice at a time, as a message file's is.
void CtrlWin::ListReplyRules(const ReplyRules& parsed)
{
    auto lines = std::make_shared<std::vector<wxString>>();
    for (const ReplyRulesError& error : parsed.errors) {
        const std::string text = ReplyRulesErrorText(error);
        lines->push_back(ReadableText(text.data(), text.size()));
    }
    lines->emplace_back("--- BEGIN REPLY RULES ---");
    const auto shown = [](const std::string& text) { return ReadableText(text.data(), text.size()); };
    for (size_t i = 0; i < parsed.rules.size(); ++i) {
        const ReplyRule& rule = parsed.rules[i];
        lines->push_back(wxString::Format("Rule %lu (line %lu) when: ", static_cast<unsigned long>(i + 1),
                                          static_cast<unsigned long>(rule.line)) +
                         (m_showHex ? wxString(PatternHex(rule)) : shown(rule.whenText)));
        for (const ReplyTemplate& send : rule.sends)
            lines->push_back("  send: " + (m_showHex ? wxString(ReplyHex(send)) : shown(send.text)));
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

void CtrlWin::OnAnswerWithReplyRules(wxCommandEvent& /*event*/)
{
    const bool on = GetMenuBar()->IsChecked(ID_MENU_ANSWER_WITH_RULES) && !m_replies.Rules().empty();
    if (on == m_answering)
        return;
    if (!on)
        StopAnswering("answering was switched off");
    m_answering = on;
    wxLogMessage("%s",
                 on ? "Answering with reply rules switched on" : "Answering with reply rules switched off");
}

// Called with every block received, after it is logged and recorded. An
// answer goes at once unless it waits for its time, or behind an answer that
// does. Over UDP each datagram is a request of its own: nothing is carried
// from one to the next, and the answer goes to that datagram's sender.
void CtrlWin::AnswerWithReplyRules(const std::string& block)
{
    if (!m_answering)
        return;
    if (m_udp)
        m_replies.Reset();
    const std::optional<Endpoint> to = m_udp && m_udpServing ? m_udpLastSender : std::nullopt;
    const auto now = ReplySchedule::Clock::now();
    for (const ReplyMatcher::Match& match : m_replies.Feed(block)) {
        const ReplyRule& rule = m_replies.Rules()[match.rule];
        ReplySchedule::Answer answer;
        answer.rule = match.rule + 1;
        answer.line = rule.line;
        answer.waitMs = rule.waitMs;
        answer.replies = m_replies.Replies(match);
        answer.due = now + std::chrono::milliseconds(rule.waitMs);
        if (rule.waitMs == 0 && m_waitingAnswers.Empty()) {
            HandOverAnswer(answer, to);
            continue;
        }
        m_waitingAnswers.Add(std::move(answer));
        m_waitingAnswersTo.push_back(to);
        if (!m_replyTimer.IsRunning())
            ScheduleWaitingAnswers();
    }
}

// A timer may fire a little early; the clock decides what is due.
void CtrlWin::ScheduleWaitingAnswers()
{
    if (m_waitingAnswers.Empty())
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_waitingAnswers.NextDue() -
                                                                   ReplySchedule::Clock::now());
    m_replyTimer.StartOnce(static_cast<int>(std::max<long long>(wait.count(), 1)));
}

void CtrlWin::OnReplyTimer(wxTimerEvent& /*event*/)
{
    for (const ReplySchedule::Answer& answer : m_waitingAnswers.TakeDue(ReplySchedule::Clock::now())) {
        const std::optional<Endpoint> to = m_waitingAnswersTo.front();
        m_waitingAnswersTo.pop_front();
        HandOverAnswer(answer, to);
    }
    ScheduleWaitingAnswers();
}

// The rule's line, then each reply as a loaded message goes: its ">> " line
// and the peer writer, which keeps the order of everything handed over.
void CtrlWin::HandOverAnswer(const ReplySchedule::Answer& answer, const std::optional<Endpoint>& to)
{
    SendTarget target = GetSendSocket();
    const wxString rule = RuleName(answer.rule, answer.line);
    if (!target) {
        wxLogMessage("%s", wxString::Format("%s: %lu reply messages not sent (connection not established)",
                                            rule, static_cast<unsigned long>(answer.replies.size())));
        return;
    }
    if (to && target.datagrams)
        target.to = to;
    LogVerbatim(answer.waitMs > 0 ? wxString::Format("%s answers after %d ms", rule, answer.waitMs)
                                  : rule + " answers");
    for (const std::string& reply : answer.replies) {
        if (reply.empty())
            continue; // a reply of no bytes: nothing to log or write
        LogVerbatim(LoadedMessageLine(reply));
        m_writer.Send(target, reply);
    }
}

// What the connection sent so far no longer counts, and the answers still
// waiting for their time are dropped, in one line that says why.
void CtrlWin::StopAnswering(const char* why)
{
    m_replies.Reset();
    m_replyTimer.Stop();
    m_waitingAnswersTo.clear();
    const size_t dropped = m_waitingAnswers.Clear();
    if (dropped > 0)
        wxLogMessage("%s", wxString::Format("Reply rules: %lu waiting reply messages were not sent (%s)",
                                            static_cast<unsigned long>(dropped), why));
}
