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
        // The console application, never cast to the GUI's: the engine's
        // tests do not link the GUI library.
        if (wxAppConsole* const app = wxAppConsole::GetInstance()) {
            app->ProcessPendingEvents();
            app->ProcessIdle();
        }
    }
    return true;
}
