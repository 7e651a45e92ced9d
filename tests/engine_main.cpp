// Test main for the engine without a window: the toolkit's base started as
// the console program starts it, with its event loop, and no display. The
// toolkit's assertions become test failures.
#include "ConsoleLoop.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <memory>

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    wxSetAssertHandler(FailOnAssert);
    // The loop a program without a window runs: the application's traits
    // make it (wxEventLoop would be the GUI's).
    const std::unique_ptr<wxEventLoopBase> loop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    if (!loop) {
        std::fprintf(stderr, "the toolkit has no event loop for programs without a window\n");
        return 2;
    }
    wxEventLoopActivator active(loop.get());
    return RUN_ALL_TESTS();
}
