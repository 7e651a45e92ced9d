// "Save received messages as message file...": a capture that "Load
// messages..." reads back and "Send loaded messages" replays byte for byte.
#include "ByteValues.h"
#include "Harness.h"
#include "Peers.h"
#include "formats/SentMessageLine.h"

#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace {

const char kTitle[] = "Save received messages as message file";
const char kWildcard[] = "text files|*.txt|all files|*";

// What the client role may have collected: one block per entry, each at
// least one byte long and at most 2047 (the most one read takes).
MessageQueue AwkwardEntries()
{
    std::string largest;
    for (int i = 0; i < 2047; ++i)
        largest += static_cast<char>(255 - i % 256);
    return {ByteValues(),
            "say \"hi\" and \"bye\"",
            "\"",
            "http://host/path",
            "  blanks at both ends\t ",
            "a line\r\n",
            "\r\n",
            std::string("zero\0byte", 9),
            std::string(1, '\0'),
            "// a comment that is data",
            "plain text",
            largest};
}

class MessageFileSaveTest : public CtrlWinTest
{
protected:
    // The command, waiting until the file is complete (or has failed).
    void SaveAsMessages()
    {
        Menu(ID_MENU_SAVE_RCV_AS_MESSAGES);
        EXPECT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }));
    }
};

} // namespace

TEST_F(MessageFileSaveTest, ACaptureReplaysTheVeryBytesInOrderAndStaysInTheList)
{
    const MessageQueue entries = AwkwardEntries();
    SetReceived(entries);
    const std::string path = dir->path() + "/capture.txt";
    wxTEST_DIALOG(SaveAsMessages(), ExpectFileDialog(path).Looks(kTitle, kWildcard, wxFD_SAVE));
    EXPECT_TRUE(Received() == entries) << "the received messages stay";
    EXPECT_EQ(
        LogCount(wxString::Format("Saved %zu received messages as message file ", entries.size()) + path), 1);

    wxTEST_DIALOG(Menu(ID_MENU_LOAD), ExpectFileDialog(path));
    EXPECT_FALSE(LogHas("Error in message"));
    EXPECT_TRUE(LogHas(wxString::Format("%zu messages loaded", entries.size())));
    ASSERT_EQ(win->m_sendQueue.size(), entries.size());

    std::string all;
    for (const std::string& entry : entries)
        all += entry;
    Peer peer = ServeClient();
    Menu(ID_MENU_SEND_QUEUE);
    EXPECT_TRUE(ReceiveAtLeast(peer, all.size()) == all) << "every entry's bytes, in order";
    // One message per entry: one ">> " line each, with every byte of it.
    // A line longer than a row of the log window is read back as logged.
    ASSERT_TRUE(PumpUntil([&] { return !win->m_loadedRun.Running() && !win->m_logWin->Busy(); }));
    const wxString lines = win->m_logWin->Lines();
    for (const std::string& entry : entries)
        EXPECT_TRUE(lines.Contains(SentMessageLine(entry) + "\n"));
}

// A save counts what it saved, not what came meanwhile; and while it goes
// on, neither save starts another.
TEST_F(MessageFileSaveTest, ASaveCountsWhatItSavedAndAnotherWaitsForIt)
{
    SetReceived({"one", "two", "three"});
    const std::string path = dir->path() + "/capture.txt";
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV_AS_MESSAGES), ExpectFileDialog(path));
    win->m_rcvQueue.Append("came meanwhile");
    Menu(ID_MENU_SAVE_RCV); // no dialog: the save under way is not over
    Menu(ID_MENU_SAVE_RCV_AS_MESSAGES);
    EXPECT_EQ(LogCount("Received messages are still being saved"), 2);
    ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }));
    EXPECT_EQ(LogCount("Saved 3 received messages as message file " + path), 1);
    const std::string saved = ReadFileBytes(path);
    EXPECT_EQ(saved.substr(saved.find(kTextLineEnd) + std::strlen(kTextLineEnd)),
              std::string("\"one\"") + kTextLineEnd + "\"two\"" + kTextLineEnd + "\"three\"" + kTextLineEnd);
    EXPECT_EQ(Received(), (MessageQueue{"one", "two", "three", "came meanwhile"}));
}

TEST_F(MessageFileSaveTest, AnExistingFileIsReplacedOnlyAfterTheOverwriteQuestion)
{
    const std::string path = dir->path() + "/capture.txt";
    std::ofstream(path) << "previous\n";
    SetReceived({"PING"});
    const auto question = [](int answer) {
        return ExpectMessageBox("File exists, overwrite?", "File exists",
                                wxYES_NO | wxCANCEL | wxICON_QUESTION, answer);
    };
    wxTEST_DIALOG(SaveAsMessages(), ExpectFileDialog(path), question(wxID_NO), ExpectFileDialog(path),
                  question(wxID_CANCEL));
    EXPECT_EQ(ReadFileBytes(path), "previous\n");
    wxTEST_DIALOG(SaveAsMessages(), ExpectFileDialog(path), question(wxID_YES));
    const std::string saved = ReadFileBytes(path);
    EXPECT_EQ(saved.substr(0, 41), "// Received messages saved by Quillon on ");
    EXPECT_EQ(saved.substr(saved.find('\n') + 1), "\"PING\"\n");
}

TEST_F(MessageFileSaveTest, NothingToSaveOrAFailedSaveIsReportedAsTheSaveReportsIt)
{
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV_AS_MESSAGES),
                  ExpectMessageBox("No received messages", wxOK | wxICON_EXCLAMATION));

    SetReceived({"one", "two"});
    wxTEST_DIALOG(SaveAsMessages(), ExpectFileDialog("/dev/full"),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(LogCount("Error: could not save received messages as message file to /dev/full "
                       "(No space left on device)"),
              1);
    // A FIFO is refused rather than waited on, as the other save refuses it.
    const std::string fifo = dir->path() + "/fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    wxTEST_DIALOG(SaveAsMessages(), ExpectFileDialog(fifo),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(Received(), (MessageQueue{"one", "two"}));
}
