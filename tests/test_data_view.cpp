// The View menu: data shown as hex or as text in the "<< ", ">> " and
// "saving:  " lines, and time stamps with milliseconds. What goes to the
// wire, to log_messages.txt and to saved files is the same in every view.
#include "ByteValues.h"
#include "Harness.h"
#include "Peers.h"
#include "formats/HexText.h"
#include "formats/MessageFileWriter.h"
#include "formats/ReadableText.h"

#include <wx/regex.h>
#include <wx/tokenzr.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace {

struct ViewCase
{
    const char* name;
    std::string bytes;
    std::string hex; // the data as the hex view shows it
};

// No empty block: a read that brings nothing logs nothing, a message of no
// bytes sends nothing, and every received entry holds at least one byte.
const std::vector<ViewCase>& Cases()
{
    static const std::vector<ViewCase> cases = {
        {"one byte", "A", "41"},
        {"a zero byte", std::string(1, '\0'), "00"},
        {"a line feed", "one\ntwo", "6F 6E 65 0A 74 77 6F"},
        {"a Modbus answer", std::string("\x00\x01\x00\x00\x00\x07\x01\x03\x04\x01\x00\x01\x00", 13),
         "00 01 00 00 00 07 01 03 04 01 00 01 00"},
        {"all 256 byte values", ByteValues(), HexText(ByteValues())}, // HexText has its own test
    };
    return cases;
}

// The data of a line in either view; in text, as it has always been shown.
wxString Shown(const ViewCase& c, bool hex)
{
    return hex ? wxString(c.hex) : ReadableText(c.bytes.data(), c.bytes.size());
}

wxString SentLine(const ViewCase& c, bool hex)
{
    return hex ? ">> " + wxString(c.hex) : SentMessageLine(c.bytes);
}

class DataViewTest : public CtrlWinTest
{
protected:
    void TearDown() override
    {
        wxLog::SetTimestamp("%X"); // the choice is the toolkit's, for the whole process
        CtrlWinTest::TearDown();
    }

    // A View item chosen as a click chooses it: its new state, then its command.
    void Choose(int id, bool checked = true)
    {
        win->GetMenuBar()->Check(id, checked);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked ? 1 : 0);
        event.SetEventObject(win);
        win->GetEventHandler()->ProcessEvent(event);
    }
    void ChooseView(bool hex) { Choose(hex ? ID_MENU_SHOW_HEX : ID_MENU_SHOW_TEXT); }

    wxString LoggedSince(size_t from) const { return LogText().Mid(from); }

    std::string LogFilePath() const { return dir->path() + "/log_messages.txt"; }
    // Whether log_messages.txt holds one record per case, in order, each
    // with every byte of its block.
    bool RecordsHoldEveryBlock() const
    {
        const std::string file = ReadFileBytes(LogFilePath());
        size_t at = 0;
        for (const ViewCase& c : Cases()) {
            at = file.find(" ; ", at);
            const std::string record = c.bytes + kTextLineEnd;
            if (at == std::string::npos || file.compare(at + 3, record.size(), record) != 0)
                return false;
            at += 3 + record.size();
        }
        return at == file.size();
    }
};

} // namespace

TEST_F(DataViewTest, ServerRoleShowsReceivedAndSentDataAsHexThenAsTextAgain)
{
    Peer client = ServeClient();
    win->m_messageText->SetValue("Hi %");
    for (const bool hex : {true, false}) {
        SCOPED_TRACE(hex ? "hex" : "text");
        ChooseView(hex);
        ASSERT_NO_THROW(std::filesystem::resize_file(LogFilePath(), 0));
        const size_t from = LogText().size();
        for (const ViewCase& c : Cases()) {
            ASSERT_TRUE(client.Send(c.bytes));
            EXPECT_TRUE(PumpUntil([&] { return LoggedSince(from).Contains("<< " + Shown(c, hex) + "\n"); }))
                << c.name;
        }
        EXPECT_TRUE(RecordsHoldEveryBlock()) << "log_messages.txt is the same in both views";

        std::string sent;
        for (const ViewCase& c : Cases()) {
            const std::string line = MessageFileLine(c.bytes);
            win->m_sendQueue.push_back(line.substr(0, line.size() - std::strlen(kTextLineEnd)));
            sent += c.bytes;
        }
        Menu(ID_MENU_SEND_QUEUE);
        EXPECT_TRUE(ReceiveAtLeast(client, sent.size()) == sent) << "the wire is the same in both views";
        ASSERT_TRUE(PumpUntil([&] { return !win->m_loadedRun.Running(); }));
        for (const ViewCase& c : Cases())
            EXPECT_TRUE(LoggedSince(from).Contains(SentLine(c, hex) + "\n")) << c.name;

        Click(ID_BUTTON_SEND);
        EXPECT_EQ(ReceiveAtLeast(client, 4), "Hi %");
        EXPECT_TRUE(LoggedSince(from).Contains(hex ? ">> 48 69 20 25\n" : ">> Hi %\n"));
    }
}

TEST_F(DataViewTest, ClientRoleShowsReceivedAndSavedDataAsHexThenAsTextAgain)
{
    Listener server;
    win->TickByHand(); // only the test's ticks read
    StartClientRole("127.0.0.1", server.port());
    Peer peer = AcceptClientRole(server);
    ASSERT_TRUE(peer.connected());
    std::map<bool, std::string> saved;
    std::map<bool, std::string> savedAsMessages;
    for (const bool hex : {true, false}) {
        SCOPED_TRACE(hex ? "hex" : "text");
        ChooseView(hex);
        ASSERT_NO_THROW(std::filesystem::resize_file(LogFilePath(), 0));
        const size_t from = LogText().size();
        MessageQueue blocks;
        for (const ViewCase& c : Cases()) {
            ASSERT_TRUE(peer.Send(c.bytes));
            EXPECT_TRUE(PumpUntil([&] {
                Tick();
                return LoggedSince(from).Contains("<< " + Shown(c, hex) + "\n");
            })) << c.name;
            blocks.push_back(c.bytes);
        }
        EXPECT_TRUE(Received() == blocks);
        EXPECT_TRUE(RecordsHoldEveryBlock());

        // Saved as a message file first, as that leaves the entries in place.
        const std::string messages = dir->path() + (hex ? "/hex-messages.txt" : "/text-messages.txt");
        wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV_AS_MESSAGES), ExpectFileDialog(messages));
        ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }));
        const std::string file = ReadFileBytes(messages);
        savedAsMessages[hex] = file.substr(file.find('\n') + 1); // after the dated first line

        const std::string path = dir->path() + (hex ? "/hex.txt" : "/text.txt");
        wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(path));
        for (const ViewCase& c : Cases())
            EXPECT_TRUE(LoggedSince(from).Contains("saving:  " + Shown(c, hex) + "\n")) << c.name;
        saved[hex] = ReadFileBytes(path);
    }
    EXPECT_FALSE(saved[true].empty());
    EXPECT_TRUE(saved[true] == saved[false]) << "saved files are the same in both views";
    EXPECT_FALSE(savedAsMessages[true].empty());
    EXPECT_TRUE(savedAsMessages[true] == savedAsMessages[false]);
}

// A loaded message of any length shows in the view chosen, also one longer
// than a piece of the line's making.
TEST_F(DataViewTest, LoadedMessagesOfAnyLengthShowInTheChosenView)
{
    for (const bool hex : {true, false}) {
        ChooseView(hex);
        for (const size_t size :
             {size_t(1), size_t(1365), size_t(4095), size_t(4096), size_t(4097), size_t(100000)}) {
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<char>(i * 37 + i / 256);
            const wxString expected = hex ? ">> " + wxString(HexText(bytes)) : SentMessageLine(bytes);
            EXPECT_TRUE(win->LoadedMessageLine(bytes) == expected)
                << (hex ? "hex, " : "text, ") << size << " bytes";
        }
    }
}

TEST_F(DataViewTest, MillisecondsShowInTheTimeStampsOfLinesLoggedWhileChosen)
{
    const wxString refusal = "Closing the log window not allowed in this application";
    const wxRegEx seconds("^[0-9]{2}:[0-9]{2}:[0-9]{2}: " + refusal + "$");
    const wxRegEx milliseconds("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}: " + refusal + "$");
    ASSERT_TRUE(seconds.IsValid() && milliseconds.IsValid());
    // Each attempt to close the log window logs one line of the program's.
    const auto refuseClose = [&] {
        win->m_logWin->OnFrameClose(win->m_logFrame);
        PumpPending();
    };
    const auto stamps = [&] {
        std::vector<char> forms; // 's' seconds, 'm' milliseconds, for each refusal line in order
        wxStringTokenizer lines(LogText(), "\n");
        while (lines.HasMoreTokens()) {
            const wxString line = lines.GetNextToken();
            if (seconds.Matches(line))
                forms.push_back('s');
            else if (milliseconds.Matches(line))
                forms.push_back('m');
        }
        return std::string(forms.begin(), forms.end());
    };

    refuseClose();
    EXPECT_EQ(stamps(), "s") << "seconds at start";
    Choose(ID_MENU_SHOW_MILLISECONDS, true);
    refuseClose();
    EXPECT_EQ(stamps(), "sm") << "from now on, the lines shown before stay as they are";
    Choose(ID_MENU_SHOW_MILLISECONDS, false);
    refuseClose();
    EXPECT_EQ(stamps(), "sms");
}
