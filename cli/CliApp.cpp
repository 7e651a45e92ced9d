#include "CliApp.h"

#include "StopRequests.h"

#include "../console/ConsoleLog.h"

#include <clocale>
#include <cstdio>

wxIMPLEMENT_APP_NO_MAIN(CliApp);

namespace {

CliOptions g_options;
CliFiles g_files;

} // namespace

void CliApp::Prepare(const CliOptions& options, const CliFiles& files)
{
    g_options = options;
    g_files = files;
}

// The toolkit's own reading of the command line is not wanted: it was read
// before the toolkit started. Time stamps follow the user's locale, as in
// the window, whose toolkit sets it.
bool CliApp::OnInit()
{
    std::setlocale(LC_ALL, "");
    delete wxLog::SetActiveTarget(new ConsoleLog);
    if (g_options.milliseconds)
        wxLog::SetTimestamp("%H:%M:%S.%l");
    CatchStopRequests(
        *this, [this] { StopRun(); }, [this] { return Finished(); });
    m_run = std::make_unique<ConsoleRun>(g_options, g_files, [this](int status) { OnRunFinished(status); });
    CallAfter([this] { m_run->Start(); });
    return true;
}

// A loop that ends before the run (a toolkit built without an event loop
// for programs without a window) must not pass for a run that went well.
int CliApp::OnRun()
{
    wxAppConsole::OnRun();
    if (!m_finished) {
        std::fputs("quillon-cli: the event loop ended before the run did\n", stderr);
        return kCliRoleFailed;
    }
    return m_status;
}

int CliApp::OnExit()
{
    m_run.reset();
    delete wxLog::SetActiveTarget(nullptr);
    return wxAppConsole::OnExit();
}

void CliApp::StopRun()
{
    if (m_run && !m_finished)
        m_run->Stop();
}

void CliApp::OnRunFinished(int status)
{
    m_status = status;
    m_finished = true;
    NoteRunFinished();
    ExitMainLoop();
}
