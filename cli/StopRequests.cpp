#include "StopRequests.h"

#include <utility>

namespace {

std::function<void()> g_stop;
std::function<bool()> g_finished;

} // namespace

#ifdef __WINDOWS__
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

wxAppConsole* g_app = nullptr;
std::mutex g_lock;
std::condition_variable g_over;

// Windows ends the process as soon as this returns from a close, log-off or
// shut-down request (and within a few seconds anyway), so for those it
// waits until the files are finished.
BOOL WINAPI OnConsoleRequest(DWORD request)
{
    g_app->CallAfter([] { g_stop(); });
    if (request == CTRL_C_EVENT || request == CTRL_BREAK_EVENT)
        return TRUE;
    std::unique_lock<std::mutex> waiting(g_lock);
    g_over.wait_for(waiting, std::chrono::seconds(4), [] { return g_finished(); });
    return TRUE;
}

} // namespace

void CatchStopRequests(wxAppConsole& app, std::function<void()> stop, std::function<bool()> finished)
{
    g_app = &app;
    g_stop = std::move(stop);
    g_finished = std::move(finished);
    SetConsoleCtrlHandler(OnConsoleRequest, TRUE);
}

void NoteRunFinished()
{
    std::lock_guard<std::mutex> finished(g_lock);
    g_over.notify_all();
}

#else
#include <csignal>

// The toolkit turns the signal into a call from its event loop.
void CatchStopRequests(wxAppConsole& app, std::function<void()> stop, std::function<bool()> finished)
{
    g_stop = std::move(stop);
    g_finished = std::move(finished);
    const auto request = [](int) { g_stop(); };
    app.SetSignalHandler(SIGINT, request);
    app.SetSignalHandler(SIGTERM, request);
}

void NoteRunFinished() {}
#endif
