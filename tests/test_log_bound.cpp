// The log window keeps its text bounded under a flood of lines, and gives
// them back whole, as logged.
#include "Harness.h"
#include "logwin/LogFeed.h"

#include <wx/regex.h>
#include <wx/statusbr.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

#include <filesystem>
#include <functional>
#include <vector>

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
        if (length < previous) {
            ++trims;
            // About three quarters of the limit stay: up to a line (some 200
            // characters) less, a character less for each line end where
            // the control counts two, and the note about dropping more.
            EXPECT_GT(length, static_cast<size_t>(limit * 3 / 4 - 600)) << "at line " << i;
            EXPECT_LT(length, static_cast<size_t>(limit * 3 / 4 + 200)) << "at line " << i;
        }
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

namespace {

// Characters that end no row early: no line end, no space.
wxString Filler(size_t length, char first = 'a')
{
    wxString filler;
    for (size_t i = 0; i < length; ++i)
        filler += static_cast<char>(first + i % 26);
    return filler;
}

size_t CountOf(const wxString& text, const wxString& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

const wxRegEx& Stamped()
{
    static const wxRegEx stamped("^[0-9]{2}:[0-9]{2}:[0-9]{2}: ");
    return stamped;
}

} // namespace

// Received text passes carriage returns through, alone or before a line
// feed, and both toolkits start a row after each (a Windows edit control
// counts two positions for either, and gives a line feed back for it): the
// lines, and Save, give them back as they were logged, also where a long
// line's rows end next to them.
TEST_F(LogBoundTest, LinesWithCarriageReturnsAreSavedAsLogged)
{
    const size_t row = LogFeed::kRowChars;
    std::vector<wxString> logged;
    // Just before, at and after where the first row ends, whatever the
    // length of the time stamp.
    for (size_t before = row - 16; before < row - 4; ++before) {
        logged.push_back(Filler(before) + "\r" + Filler(300, 'A'));
        logged.push_back(Filler(before) + "\r\n" + Filler(300, 'A'));
    }
    wxString mixed = "mixed";
    for (int i = 0; mixed.length() < 4 * row; ++i)
        mixed += Filler(20 + i % 50) + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\r\n" : "\n");
    logged.push_back(mixed);
    logged.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + Filler(3 * row));
    logged.push_back("long, with a carriage return at its end " + Filler(row) + "\r");
    logged.emplace_back("short\rwith both\r\nand one at its end\r");
    for (const wxString& line : logged)
        wxLogMessage("%s", line);
    ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));

    const wxString lines = win->m_logWin->Lines();
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(CountOf(lines, ": " + logged[i] + "\n"), 1u) << "line " << i;
    const std::string path = dir->path() + "/log.txt";
    wxTEST_DIALOG(LogMenu(win->m_logFrame, wxID_SAVE), ExpectFileDialog(path));
    ASSERT_TRUE(
        PumpUntil([&] { return win->m_logFrame->GetStatusBar()->GetStatusText(0).StartsWith("Log saved"); }));
    wxString inFile = lines;
    inFile.Replace("\n", wxTextFile::GetEOL());
    EXPECT_TRUE(ReadFileBytes(path) == std::string(inFile.utf8_str()))
        << "the lines, with the system's line ends";
}

// Lines of many rows, most of them after a carriage return or a line feed
// of the line's own: the window drops whole lines only, and it and its
// lines begin with a logged line.
TEST_F(LogBoundTest, ATrimStartsAtALoggedLineNotAtARowWithinOne)
{
    const long limit = 20000;
    win->m_logWin->SetTextLimit(limit);
    std::vector<wxString> logged;
    for (int i = 0; i < 80; ++i) { // the window holds some 40 of them
        wxString line = wxString::Format("line %03d ", i);
        for (int part = 0; line.length() < 500; ++part)
            line += Filler(10 + (i + part) % 30) + (part % 3 == 0 ? "\r" : part % 3 == 1 ? "\r\n" : "\n");
        logged.push_back(line);
        wxLogMessage("%s", line);
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));
        ASSERT_TRUE(Stamped().Matches(LogText())) << "at line " << i << ": " << LogText().Left(80);
    }
    const wxString lines = win->m_logWin->Lines();
    ASSERT_TRUE(Stamped().Matches(lines)) << lines.Left(80);
    EXPECT_FALSE(lines.Contains("line 000 ")) << "trimmed";
    // The first line kept, whole, and every one after it.
    const size_t first = static_cast<size_t>(wxAtoi(lines.AfterFirst(' ').Mid(5, 3)));
    EXPECT_TRUE(lines.AfterFirst(' ').StartsWith(logged[first] + "\n")) << lines.Left(80);
    for (size_t i = first; i < logged.size(); ++i)
        EXPECT_EQ(CountOf(lines, ": " + logged[i] + "\n"), 1u) << "line " << i;
}
