// Sends a run of loaded messages one at a time, in order, never closer
// together than the pace, with the window live in between: a timer hands
// over the next message, instead of a loop that sleeps.
#ifndef QUILLON_NET_PACEDSENDER_H
#define QUILLON_NET_PACEDSENDER_H

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

class PacedSender : public wxEvtHandler
{
public:
    // What became of one message offered to the connection.
    enum class HandedOver
    {
        yes,          // it went out (or waits to), and the run goes on
        yesAndEnd,    // it went out as far as it could, but the connection broke
        noConnection, // there was no connection to take it: it counts as not sent
    };
    // Offers one message to the connection; anything but `yes` ends the run.
    using HandOver = std::function<HandedOver(const std::string& message)>;
    // Told how many messages were left when a run ends early.
    using Stopped = std::function<void(size_t left)>;

    PacedSender(HandOver handOver, Stopped stopped,
                std::chrono::milliseconds pace = std::chrono::milliseconds(10));
    ~PacedSender() override;

    // Starts a run with `messages`, the first one at once; while a run is
    // going, they join its end instead.
    void Send(std::deque<std::string> messages);
    // Ends the run; the messages not handed over yet are dropped and counted.
    void Stop();

    bool Running() const { return !m_messages.empty(); }
    size_t Left() const { return m_messages.size(); }

private:
    void OnTimer(wxTimerEvent& event);
    void HandOverNext();
    void ScheduleNext();

    HandOver m_handOver;
    Stopped m_stopped;
    std::chrono::steady_clock::duration m_pace;
    std::deque<std::string> m_messages;
    std::chrono::steady_clock::time_point m_lastHandOver{};
    wxTimer m_timer;
};

#endif
