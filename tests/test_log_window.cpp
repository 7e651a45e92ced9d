// The log window: its frame, its menu and its refusal to close.
#include "Harness.h"
#include "XWindows.h"
#include "logwin/LogFeed.h"

#include <wx/file.h>
#include <wx/menu.h>
#include <wx/regex.h>
#include <wx/statusbr.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using LogWindowTest = CtrlWinTest;

TEST_F(LogWindowTest, FrameHasItsTitleSizeStyleAndEmptyStatus)
{
    wxFrame* frame = win->m_logFrame;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Quillon - Log");
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetSize(), wxSize(600, 400));
    EXPECT_EQ(frame->GetPosition(), wxPoint(550, 500));
    EXPECT_FALSE(frame->HasFlag(wxCLOSE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxRESIZE_BORDER));
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
    EXPECT_FALSE(frame->GetIcons().IsEmpty()) << "the application icon";
}

TEST_F(LogWindowTest, MenuReadsSaveClearSeparatorCloseWithIcons)
{
    wxMenu* menu = win->m_logFrame->GetMenuBar()->GetMenu(0);
    const struct
    {
        const char* label; // empty for a separator
        int id;
    } expected[] = {{"", 0}, {"Save...", wxID_SAVE}, {"Clear", wxID_CLEAR}, {"", 0}, {"Close", wxID_CLOSE}};
    const wxMenuItemList& items = menu->GetMenuItems();
    ASSERT_EQ(items.size(), 5u);
    size_t i = 0;
    for (wxMenuItem* item : items) {
        const auto& want = expected[i++];
        if (!*want.label) {
            EXPECT_TRUE(item->IsSeparator()) << "item " << i;
            continue;
        }
        EXPECT_EQ(item->GetItemLabel(), want.label) << "no mnemonic";
        EXPECT_EQ(item->GetId(), want.id);
        EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(16, 16)) << want.label;
    }
}

TEST_F(LogWindowTest, EveryCloseRouteIsRefusedWithOneLineEach)
{
    const wxString refusal = "Closing the log window not allowed in this application";
    wxFrame* frame = win->m_logFrame;

    // The menu's "Close".
    wxCommandEvent menuClose(wxEVT_MENU, wxID_CLOSE);
    menuClose.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(menuClose);
    EXPECT_TRUE(PumpUntil([&] { return LogCount(refusal) == 1; }));

    // A close request from the program side (keyboard shortcut, system menu).
    frame->Close();
    EXPECT_TRUE(PumpUntil([&] { return LogCount(refusal) == 2; }));

    // The title bar's close button: the window manager's close request.
    XDisplay display;
    ASSERT_TRUE(display.ok());
    XWindowInfo info;
    ASSERT_TRUE(PumpUntil([&] { return display.FindViewable("Quillon - Log", info); }));
    display.RequestClose(info.id);
    EXPECT_TRUE(PumpUntil([&] { return LogCount(refusal) == 3; }));

    PumpFor(200);
    EXPECT_EQ(LogCount(refusal), 3) << "one line per attempt";
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(display.FindViewable("Quillon - Log", info));
}

TEST_F(LogWindowTest, LinesAreTimeStampedAppendedAtTheEndAndClearEmpties)
{
    wxTextCtrl* text = nullptr;
    for (wxWindow* child : win->m_logFrame->GetChildren())
        if (!text)
            text = dynamic_cast<wxTextCtrl*>(child);
    ASSERT_NE(text, nullptr);

    text->SetSelection(0, 5);
    const wxString before = text->GetValue();
    wxLogMessage("%s", "100% verbatim");
    const wxString after = text->GetValue();
    EXPECT_TRUE(after.StartsWith(before)) << "the selection is not overwritten";
    EXPECT_EQ(LogCount("100% verbatim"), 1);
    // hh:mm:ss: message, then a line feed.
    const wxString last = after.Mid(before.length());
    EXPECT_TRUE(wxRegEx("^[0-9]{2}:[0-9]{2}:[0-9]{2}: 100% verbatim\n$").Matches(last)) << last;

    wxCommandEvent clear(wxEVT_MENU, wxID_CLEAR);
    clear.SetEventObject(win->m_logFrame);
    win->m_logFrame->GetEventHandler()->ProcessEvent(clear);
    EXPECT_EQ(text->GetValue(), "");
    wxLogMessage("again");
    EXPECT_TRUE(wxRegEx("^[0-9]{2}:[0-9]{2}:[0-9]{2}: again\n$").Matches(text->GetValue()));
}

namespace {

// A line of `rows` rows and a bit: a line feed of its own near the start,
// characters beyond ASCII, and a marker at each end.
wxString LongLine(size_t rows, const wxString& marker)
{
    wxString line = "<< " + marker + " head\ntail ";
    const wxString pattern = wxString::FromUTF8("abc\xC3\xA9 \xE2\x82\xAC-\xF0\x9F\x98\x80 0123456789 ");
    while (line.length() < rows * LogFeed::kRowChars + 123)
        line += pattern;
    return line + " end of " + marker;
}

} // namespace

TEST_F(LogWindowTest, LongLinesGoInAsRowsAndSaveAndClearKeepWholeLines)
{
    const wxString line = LongLine(3, "first");
    wxLogMessage("%s", line);
    EXPECT_TRUE(win->m_logWin->Busy()) << "a long line goes in a slice at a time";
    wxLogMessage("%s", "after it");
    ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }));

    // The text area holds the line in rows of at most kRowChars characters.
    wxStringTokenizer rows(LogText(), "\n", wxTOKEN_RET_EMPTY);
    size_t count = 0;
    while (rows.HasMoreTokens()) {
        EXPECT_LE(rows.GetNextToken().length(), LogFeed::kRowChars + 16);
        ++count;
    }
    EXPECT_GE(count, 5u);
    const wxString lines = win->m_logWin->Lines();
    EXPECT_TRUE(lines.Contains(": " + line + "\n")) << "the line as logged";
    EXPECT_TRUE(lines.EndsWith(": after it\n")) << lines.Right(100);

    // Saved, then saved again over the first file: the lines as logged.
    const std::string path = dir->path() + "/log.txt";
    wxTEST_DIALOG(LogMenu(win->m_logFrame, wxID_SAVE), ExpectFileDialog(path));
    ASSERT_TRUE(
        PumpUntil([&] { return win->m_logFrame->GetStatusBar()->GetStatusText(0).StartsWith("Log saved"); }));
    EXPECT_TRUE(ReadFileBytes(path) == std::string(lines.utf8_str()));
    wxLogMessage("%s", "then this");
    win->m_logFrame->GetStatusBar()->SetStatusText("");
    const wxString question =
        "Append log to file '" + wxString::FromUTF8(path) + "' (choosing [No] will overwrite it)?";
    wxTEST_DIALOG(LogMenu(win->m_logFrame, wxID_SAVE), ExpectFileDialog(path),
                  ExpectMessageBox(question, "Question", wxYES_NO | wxCANCEL | wxICON_QUESTION, wxID_NO));
    ASSERT_TRUE(
        PumpUntil([&] { return win->m_logFrame->GetStatusBar()->GetStatusText(0).StartsWith("Log saved"); }));
    const std::string saved = ReadFileBytes(path);
    EXPECT_TRUE(saved == std::string(win->m_logWin->Lines().utf8_str())) << "overwritten";
    EXPECT_EQ(saved.find(std::string(line.utf8_str())), saved.rfind(std::string(line.utf8_str())));

    // Cleared half-way through a long line: nothing of it comes later.
    wxLogMessage("%s", LongLine(8, "second"));
    PumpPending();
    LogMenu(win->m_logFrame, wxID_CLEAR);
    EXPECT_FALSE(win->m_logWin->Busy());
    wxLogMessage("again");
    PumpFor(100);
    EXPECT_TRUE(wxRegEx("^[0-9]{2}:[0-9]{2}:[0-9]{2}: again\n$").Matches(LogText())) << LogText().Left(200);
    EXPECT_EQ(win->m_logWin->Lines(), LogText());
}

namespace {

// What "Save..." asked of each write call, through a stand-in for the
// toolkit's write that can also write less, or nothing.
struct CountedWrites
{
    std::vector<size_t> asked;
    size_t writesAtMost = SIZE_MAX; // a partial write when less is asked
    size_t failFromCall = SIZE_MAX; // this call and those after write nothing
};

wxString SaveStatus(wxFrame* frame)
{
    return frame->GetStatusBar()->GetStatusText(0);
}

} // namespace

// A disk that writes each call through (a USB stick set for quick removal,
// a sync mount) is slow per call: the log goes out in a few large writes.
TEST_F(LogWindowTest, SaveWritesTheLogInLargePiecesWhateverEachWriteTakes)
{
    const wxString pattern = wxString::FromUTF8("0123456789 abc\xC3\xA9 \xE2\x82\xAC ");
    wxString filler;
    while (filler.length() < 2000)
        filler += pattern;
    for (int i = 0; i < 1500; ++i)
        wxLogMessage("%s", wxString::Format("line %04d ", i) + filler);
    ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }, 30000));
    const std::string lines(win->m_logWin->Lines().utf8_str());
    ASSERT_GT(lines.size(), 3u * 1024 * 1024);

    const struct
    {
        const char* name;
        size_t writesAtMost;
        size_t failFromCall;
        bool saved;
    } cases[] = {
        {"each write takes all it is given", SIZE_MAX, SIZE_MAX, true},
        {"each write takes 100 kB at most", size_t{100} * 1024, SIZE_MAX, true},
        {"the second write fails", SIZE_MAX, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir->path() + "/log-" + std::to_string(&c - cases) + ".txt";
        auto writes = std::make_shared<CountedWrites>();
        writes->writesAtMost = c.writesAtMost;
        writes->failFromCall = c.failFromCall;
        win->m_logWin->SetWriteCall([writes](wxFile& file, const char* data, size_t size) -> size_t {
            const size_t call = writes->asked.size();
            writes->asked.push_back(size);
            if (call >= writes->failFromCall)
                return 0;
            return WriteToFile(file, data, std::min(size, writes->writesAtMost));
        });
        win->m_logFrame->GetStatusBar()->SetStatusText("");
        const int errorsBefore = LogCount("Error: Can't save log contents to file.");
        wxTEST_DIALOG(LogMenu(win->m_logFrame, wxID_SAVE), ExpectFileDialog(path));
        ASSERT_TRUE(PumpUntil([&] {
            return SaveStatus(win->m_logFrame).StartsWith("Log saved") ||
                   LogCount("Error: Can't save log contents to file.") > errorsBefore;
        }));
        const std::vector<size_t> asked = writes->asked;
        if (!c.saved) {
            EXPECT_EQ(asked.size(), 2u) << "nothing more after a write that wrote nothing";
            EXPECT_FALSE(SaveStatus(win->m_logFrame).StartsWith("Log saved"));
            continue;
        }
        EXPECT_TRUE(ReadFileBytes(path) == lines) << "every line, whole";
        if (c.writesAtMost == SIZE_MAX) {
            ASSERT_FALSE(asked.empty());
            for (size_t i = 0; i + 1 < asked.size(); ++i)
                EXPECT_GE(asked[i], 256u * 1024) << "write " << i;
            EXPECT_LE(asked.size(), lines.size() / (size_t{256} * 1024) + 1);
        }
    }
}

// While a line of many rows is still going in, the lines as logged, and a
// Save made meanwhile, hold it once and whole: the rows already in the
// window joined again, then the rest of the line.
TEST_F(LogWindowTest, LinesAndSaveHoldALineWholeWhileItsRowsGoIn)
{
    // Enough rows (four million characters) that they take several slices
    // of time to go in even on a fast machine.
    const size_t kManyRows = 1000;
    const size_t shownBefore = LogText().length();
    wxLogMessage("%s", LongLine(kManyRows, "many"));
    wxLogMessage("%s", "after it");
    std::vector<wxString> meanwhile; // a few looks suffice; each copies the lot
    const std::string path = dir->path() + "/log.txt";
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (win->m_logWin->Busy() && meanwhile.size() < 3 &&
                LogText().length() > shownBefore + LogFeed::kRowChars) {
                if (meanwhile.empty())
                    wxTEST_DIALOG(LogMenu(win->m_logFrame, wxID_SAVE), ExpectFileDialog(path));
                meanwhile.push_back(win->m_logWin->Lines());
            }
            return !win->m_logWin->Busy();
        },
        60000));
    ASSERT_FALSE(meanwhile.empty()) << "the line went in at once: nothing seen part-way";
    const wxString lines = win->m_logWin->Lines();
    EXPECT_TRUE(lines.Contains(": " + LongLine(kManyRows, "many") + "\n"));
    EXPECT_TRUE(lines.EndsWith(": after it\n"));
    for (size_t i = 0; i < meanwhile.size(); ++i)
        EXPECT_TRUE(meanwhile[i] == lines) << "part-way, look " << i;
    ASSERT_TRUE(PumpUntil([&] { return SaveStatus(win->m_logFrame).StartsWith("Log saved"); }));
    EXPECT_TRUE(ReadFileBytes(path) == std::string(lines.utf8_str())) << "saved part-way";
}
