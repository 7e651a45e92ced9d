// The log window keeps its text bounded under a flood of lines.
#include "Harness.h"

#include <wx/regex.h>
#include <wx/tokenzr.h>

#include <filesystem>
#include <functional>

using LogBoundTest = CtrlWinTest;

TEST_F(LogBoundTest, OldestLinesGoInLargeStepsAndTheDropIsSaidOnce)
{
    const long limit = 20000;
    win->m_logWin->SetTextLimit(limit);
    const wxString note = "Older lines are being dropped from the top of this window to keep its "
                          "memory bounded; log_messages.txt keeps every received block";
    const wxString filler(wxUniChar('z'), 180);
    int trims = 0;
    size_t previous = 0;
    for (int i = 0; i < 1000; ++i) {
        wxLogMessage("%s", wxString::Format("line %04d ", i) + filler);
        // Dropping the top may take more than one slice of time where the
        // control is slow (Wine's): the rest follows on the timer.
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
        const size_t length = LogText().length();
        ASSERT_LE(length, static_cast<size_t>(limit + 400)) << "at line " << i;
        if (length < previous)
            ++trims;
        previous = length;
        if (trims == 1 && i < 150) {
            EXPECT_EQ(LogCount(note), 1) << "said when the first lines go";
        }
    }
    const wxString text = LogText();
    EXPECT_GT(trims, 1);
    EXPECT_LT(trims, 1000 / 20) << "in large steps";
    EXPECT_LE(LogCount(note), 1) << "said only once";
    EXPECT_TRUE(text.EndsWith("line 0999 " + filler + "\n")) << "the newest line is kept";
    EXPECT_FALSE(text.Contains("line 0000 ")) << "the oldest lines are gone";
    EXPECT_TRUE(wxRegEx("^[0-9]{2}:[0-9]{2}:[0-9]{2}: ").Matches(text)) << "cut at a line start";
    EXPECT_GT(text.length(), static_cast<size_t>(limit / 2)) << "trimmed in steps, not line by line";
}

// Where received data is not being recorded, the note about dropped lines
// does not send the user to log_messages.txt.
class LogBoundUnrecordedTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        dir = new TempWorkDir;
        dir->AddIcon();
    }
};

TEST_F(LogBoundUnrecordedTest, NoteSaysDroppedLinesAreNotKept)
{
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } cases[] = {
        {"file cannot be opened", [](const std::string& path) { std::filesystem::create_directory(path); }},
#ifndef _WIN32
        {"writes fail", [](const std::string& path) { std::filesystem::create_symlink("/dev/full", path); }},
#endif
    };
    const wxString note = "Older lines are being dropped from the top of this window to keep its "
                          "memory bounded; received data is not being recorded in log_messages.txt, "
                          "so dropped lines are not kept anywhere";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir->path() + "/log_messages.txt";
        std::filesystem::remove_all(path);
        c.spoil(path);
        wxArrayString loopback;
        loopback.Add("127.0.0.1");
        StartWindow(loopback);
        win->WriteLogMessagesFile("block");
        win->m_logWin->SetTextLimit(5000);
        for (int i = 0; i < 50; ++i) // just past the limit: one trim
            wxLogMessage("%s", wxString(wxUniChar('z'), 100));
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
        EXPECT_EQ(LogCount(note), 1) << LogText().Left(400);
        EXPECT_FALSE(LogHas("log_messages.txt keeps every received block"));
        TearDown();
        dir = new TempWorkDir;
        dir->AddIcon();
    }
}

// Lines longer than a row are dropped whole too: the window and its saved
// text always begin with a time-stamped line.
TEST_F(LogBoundTest, LongLinesAreDroppedWholeFromTheTop)
{
    win->m_logWin->SetTextLimit(30000);
    for (int i = 0; i < 20; ++i) {
        wxLogMessage("%s", wxString::Format("long %02d ", i) + wxString(wxUniChar('y'), 9000));
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
        ASSERT_LE(LogText().length(), 30000u + 9100u) << "at line " << i;
    }
    const wxString lines = win->m_logWin->Lines();
    const wxRegEx stamped("^[0-9]{2}:[0-9]{2}:[0-9]{2}: ");
    EXPECT_TRUE(stamped.Matches(LogText())) << LogText().Left(60);
    EXPECT_TRUE(stamped.Matches(lines)) << lines.Left(60);
    EXPECT_FALSE(lines.Contains("long 00 "));
    wxStringTokenizer each(lines, "\n");
    int whole = 0;
    while (each.HasMoreTokens()) {
        const wxString line = each.GetNextToken();
        if (line.Contains(": long ")) {
            EXPECT_EQ(line.AfterFirst(' ').length(), 5u + 3 + 9000u) << line.Left(40);
            ++whole;
        }
    }
    EXPECT_GE(whole, 2);
    EXPECT_TRUE(lines.EndsWith("long 19 " + wxString(wxUniChar('y'), 9000) + "\n"));
}

// Lines that come faster than the window takes them in wait within the
// same bound: the oldest waiting ones go, the newest is shown.
TEST_F(LogBoundTest, LinesWaitingToGoInStayWithinTheLimit)
{
    win->m_logWin->SetTextLimit(30000);
    for (int i = 0; i < 50; ++i)
        wxLogMessage("%s", wxString::Format("flood %02d ", i) + wxString(wxUniChar('w'), 9000));
    EXPECT_LE(win->m_logWin->Lines().length(), 30000u + 2 * 9100u + LogText().length());
    ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
    const wxString lines = win->m_logWin->Lines();
    EXPECT_TRUE(lines.EndsWith("flood 49 " + wxString(wxUniChar('w'), 9000) + "\n"));
    EXPECT_FALSE(lines.Contains("flood 10 "));
    EXPECT_LE(LogText().length(), 30000u + 9100u);
}

// A line longer than the window's limit is the newest: dropping the lines
// that wait leaves it, whether it waits alone or behind a line going in,
// and the window shows its end (then the note about dropping, once).
TEST_F(LogBoundTest, ALineLongerThanTheLimitIsShownWhetherItWaitsAloneOrBehindAnother)
{
    win->m_logWin->SetTextLimit(20000);
    for (const bool behindAnother : {false, true}) {
        SCOPED_TRACE(behindAnother ? "behind another" : "alone");
        if (behindAnother)
            wxLogMessage("%s", "going in " + wxString(wxUniChar('g'), 9000));
        const wxString end = wxString::Format(" end of the oversized line %d", behindAnother);
        wxLogMessage("%s", "oversized " + wxString(wxUniChar('o'), 30000) + end);
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
        EXPECT_TRUE(LogText().Contains(end + "\n")) << LogText().Right(200);
        EXPECT_TRUE(win->m_logWin->Lines().Contains(end + "\n"));
        EXPECT_LE(LogText().length(), 20000u + 400u);
    }
}

// Well within the window's own limit, the text passes the 30,000 characters
// a Windows edit control holds by default: every line goes in whole, once.
TEST_F(LogBoundTest, EveryLineGoesInWholeAndOncePastTheControlsDefaultSize)
{
    const wxString filler(wxUniChar('q'), 1000);
    for (int i = 0; i < 40; ++i) {
        wxLogMessage("%s", wxString::Format("every %02d ", i) + filler);
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
    }
    for (int i = 0; i < 40; ++i) {
        const wxString line = wxString::Format("every %02d ", i) + filler;
        EXPECT_EQ(LogCount(line), 1) << "line " << i;
        EXPECT_EQ(LoggedCount(line), 1) << "line " << i;
    }
    EXPECT_GT(LogText().length(), 40000u);
}
