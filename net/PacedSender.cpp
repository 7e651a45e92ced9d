#include "PacedSender.h"

#include <utility>

using Clock = std::chrono::steady_clock;

PacedSender::PacedSender(HandOver handOver, Stopped stopped, std::chrono::milliseconds pace)
    : m_handOver(std::move(handOver)),
      m_stopped(std::move(stopped)),
      m_pace(pace),
      m_timer(this)
{
    Bind(wxEVT_TIMER, &PacedSender::OnTimer, this);
}

PacedSender::~PacedSender()
{
    m_timer.Stop();
}

void PacedSender::Send(std::deque<std::string> messages)
{
    const bool running = Running();
    for (std::string& message : messages)
        m_messages.push_back(std::move(message));
    if (!running && !m_messages.empty())
        HandOverNext();
}

void PacedSender::Stop()
{
    m_timer.Stop();
    const size_t left = m_messages.size();
    m_messages.clear();
    if (left > 0)
        m_stopped(left);
}

void PacedSender::HandOverNext()
{
    const std::string message = std::move(m_messages.front());
    m_messages.pop_front();
    const HandedOver handedOver = m_handOver(message);
    // The pause counts from the end of a hand-over, as a pause after each
    // message does: whatever the hand-over took, the next comes no sooner.
    m_lastHandOver = Clock::now();
    if (handedOver == HandedOver::noConnection)
        m_messages.push_front(message); // so that the count of those not sent holds it
    if (handedOver != HandedOver::yes) {
        Stop();
        return;
    }
    if (!m_messages.empty())
        ScheduleNext();
}

// A timer may fire a little early or late; the clock decides, so that two
// messages never leave closer together than the pace.
void PacedSender::ScheduleNext()
{
    const auto due = m_lastHandOver + m_pace;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    m_timer.StartOnce(static_cast<int>(std::max<long long>(wait.count(), 1)));
}

void PacedSender::OnTimer(wxTimerEvent& /*event*/)
{
    if (m_messages.empty())
        return;
    if (Clock::now() < m_lastHandOver + m_pace)
        ScheduleNext();
    else
        HandOverNext();
}
