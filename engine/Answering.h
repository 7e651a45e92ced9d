// Answering a peer by reply rules: the rules loaded, the requests they find
// in what the peer sends, and the answers that wait for their time. The
// rules' format is formats/ReplyRules, the finding of requests
// replies/ReplyMatcher; the engine hands each answer over to the peer.
#ifndef QUILLON_ENGINE_ANSWERING_H
#define QUILLON_ENGINE_ANSWERING_H

#include "../background/SlicedLog.h"
#include "../net/IpAddress.h"
#include "../replies/ReplyMatcher.h"
#include "../replies/ReplySchedule.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <deque>
#include <functional>
#include <optional>

struct ReplyRules;

class Answering : public wxEvtHandler
{
public:
    // Sends one answer's replies; `to` is the sender of the datagram
    // answered, in the UDP server role.
    using HandOver =
        std::function<void(const ReplySchedule::Answer& answer, const std::optional<Endpoint>& to)>;

    Answering(HandOver handOver, SlicedLog& listing);
    ~Answering() override;

    // The rules of a file's bytes replace those loaded before, and are
    // listed (as written, or in hex); answering is on with them, or off when
    // the file holds none. Answers already waiting for their time still go:
    // they answer requests that came before the load.
    void Load(const std::string& content, bool hex);
    // Switches answering on or off, and says so; on only with rules.
    void Switch(bool on);
    bool On() const { return m_on; }
    bool HasRules() const { return !m_matcher.Rules().empty(); }
    const ReplyMatcher& Matcher() const { return m_matcher; }
    const ReplySchedule& Waiting() const { return m_waiting; }

    // The next bytes received on the current connection, or one datagram on
    // its own, while answering is on. An answer goes at once unless it
    // waits for its time, or behind an answer that does.
    void Answer(const std::string& block, bool datagram, const std::optional<Endpoint>& to);
    // The stream starts afresh; answers still waiting are dropped, and said so.
    void Stop(const char* why);

private:
    void List(const ReplyRules& parsed, bool hex);
    void Schedule();
    void OnTimer(wxTimerEvent& event);

    HandOver m_handOver;
    SlicedLog& m_listing;
    ReplyMatcher m_matcher;
    bool m_on = false;
    ReplySchedule m_waiting;                         // answers waiting for their time
    std::deque<std::optional<Endpoint>> m_waitingTo; // and whom each answers, over UDP
    wxTimer m_timer;                                 // hands them over when it comes
};

#endif
