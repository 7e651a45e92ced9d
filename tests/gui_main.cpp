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
#include <memory>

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

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: no usable display\n");
        return 2;
    }
    if (!wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the test application did not start\n");
        return 2;
    }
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
