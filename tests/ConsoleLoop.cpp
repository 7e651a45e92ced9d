#include "ConsoleLoop.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>

bool LoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    wxEventLoopBase* const loop = wxEventLoopBase::GetActive();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Waits for the next event, not for a time: it returns as soon as
        // one comes.
        loop->DispatchTimeout(10);
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    return true;
}
