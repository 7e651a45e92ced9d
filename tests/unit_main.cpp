// Test main for the tests without a display: the toolkit's base is started
// as a program's would be (some tests use its socket addresses, which need
// it), and its assertions become test failures instead of a dialog that
// waits for a click (on Windows) or a line on standard error.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/string.h>

#include <cstdio>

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
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    wxSetAssertHandler(FailOnAssert);
    return RUN_ALL_TESTS();
}
