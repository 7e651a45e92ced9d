/*
 * Turns each timer expiry into a command event that the frame handles synchronously.
 */
#include "MyTimer.h"

const wxEventType wxEVT_MESSAGE = wxNewEventType();

MyTimer::MyTimer(wxFrame* frame)
    : m_frame(frame)
{}

void MyTimer::Notify()
{
    wxCommandEvent tick(wxEVT_MESSAGE, 0);
    if (m_frame)
        m_frame->GetEventHandler()->SafelyProcessEvent(tick);
}
