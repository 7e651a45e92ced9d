// Test main for the tests that need the toolkit and a display: starts the
// application object as the program does, then runs the tests.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include "DesktopCheck.h"
#endif

namespace {

class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

// Toolkit assertions are program faults: each becomes a test failure.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
    // A dialog no test expected would now really be shown and wait for a
    // user who never comes: stop here rather than hang until the timeout.
    if (msg.Contains("was shown unexpectedly")) {
        std::fprintf(stderr, "stopping: an unexpected modal dialog would block the tests\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
}

#ifndef _WIN32
// Whether this process is the child that a death test started to run one
// statement and end.
bool IsDeathTestChild(int argc, char** argv)
{
    const char flag[] = "--gtest_internal_run_death_test";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0)
            return true;
    }
    return false;
}
#endif

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    // Such a child only has to end the way the test expects. Without the
    // accessibility bridge it neither waits for the accessibility bus (on a
    // busy machine its address can take the whole D-Bus time-out to come,
    // or fail to) nor holds the memory the bridge keeps until exit.
#ifndef _WIN32
    if (IsDeathTestChild(argc, argv))
        setenv("NO_AT_BRIDGE", "1", 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: no usable display\n");
        return 2;
    }
    if (!wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the test application did not start\n");
        return 2;
    }
#ifdef _WIN32
    EndUnlessAWindowCanBeMade();
#endif
    wxSetAssertHandler(FailOnAssert);
    // Lines logged outside a log window go to stderr, never to a modal box.
    delete wxLog::SetActiveTarget(new wxLogStderr);

    int result;
    {
        auto loop = std::make_unique<wxGUIEventLoop>();
        wxEventLoopActivator active(loop.get());
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
