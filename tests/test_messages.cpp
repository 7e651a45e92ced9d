// Loading message files, sending the queue to a real peer, and emptying
// and saving the received messages, through the menus and their dialogs.
#include "Harness.h"
#include "Peers.h"

#include <wx/filedlg.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Adds to the window fixture what these tests need on disk: message files with exact bytes, and
// names that exist but cannot be opened as files. Tests fill the queues directly or load through
// the menu, then compare the queues, the log, and the bytes in a file or at a peer.
class MessagesTest : public CtrlWinTest
{
protected:
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        std::string path = dir->path() + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a dialog is given the path. Binary mode keeps line ends as given, and
        // writing a std::string keeps its zero bytes.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Loads through the menu and its dialog, until the list is logged.
    void Load(const std::string& path)
    {
        wxTEST_DIALOG(Menu(ID_MENU_LOAD), ExpectFileDialog(path));
        // The list may still be being logged when the menu command returns; a test that read the
        // log at once could see part of it.
        EXPECT_TRUE(PumpUntil([&] { return !win->m_listing.Busy(); }));
    }
    // A name in the working directory bound to a local socket.
    std::string MakeSocketFile(const std::string& name)
    {
        std::string path = dir->path() + "/" + name;
        sockets.emplace_back(socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path longer than sun_path is cut and still ends with a zero, so the array is not
        // overrun; the name must therefore be short enough to fit whole.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding is what creates the name in the file system. Nothing has to listen on it, as the
        // tests want just a path that cannot be opened.
        EXPECT_EQ(bind(sockets.back().fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return path;
    }
    std::vector<Peer> sockets; // closes them afterwards
};

} // namespace

TEST_F(MessagesTest, LoadingListsValidLinesReportsBadOnesAndReplacesTheQueue)
{
    // A message already in the queue shows that loading replaces: if it appended, this one would
    // turn up in the comparison at the end.
    win->m_sendQueue = {"\"from before\""};
    const std::string path = WriteFile("messages.txt", "\"Hello\"\r\n"
                                                       "0x41 66 0x43 // ABC\r\n"
                                                       "12 abc 7\r\n"
                                                       "   // comment only\r\n"
                                                       "\r\n"
                                                       "\"50%\"\r\n");
    // Lines logged so far are counted, so that the comparison covers just those the load adds.
    const size_t before = LogLines().size();
    // The dialog is run here without the helper, to check its title, file types and style as well.
    wxTEST_DIALOG(Menu(ID_MENU_LOAD),
                  ExpectFileDialog(path).Looks("Load file with messages", "text files|*.txt", wxFD_OPEN));
    ASSERT_TRUE(PumpUntil([&] { return !win->m_listing.Busy(); }));
    // Errors come before the count, and the count leaves them out: of six lines one is bad, one is
    // a comment and one is blank, which makes 3.
    EXPECT_EQ(LogLines(before), (std::vector<wxString>{"Error in message: 12 abc 7", "3 messages loaded",
                                                       "--- BEGIN MESSAGES ---", "\"Hello\"", "0x41 66 0x43",
                                                       "\"50%\"", "--- END MESSAGES ---"}));
    EXPECT_EQ(win->m_sendQueue, (MessageQueue{"\"Hello\"", "0x41 66 0x43", "\"50%\""}));

    // A file with nothing valid still replaces the queue and lists nothing.
    const size_t second = LogLines().size();
    Load(WriteFile("comments.txt", "// nothing\n\n"));
    EXPECT_TRUE(win->m_sendQueue.empty());
    EXPECT_EQ(LogLines(second),
              (std::vector<wxString>{"0 messages loaded", "--- BEGIN MESSAGES ---", "--- END MESSAGES ---"}));
}

TEST_F(MessagesTest, FileThatCannotBeReadKeepsTheQueueAndSaysSo)
{
    win->m_sendQueue = {"1 2 3"};
    const size_t before = LogLines().size();
    // A FIFO without a writer would hold an ordinary open for ever.
    const std::string fifo = dir->path() + "/fifo.txt";
    // Asserted, because without the FIFO the dialog below would be given a name that does not
    // exist, and the same message box could appear for another reason.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    wxTEST_DIALOG(Menu(ID_MENU_LOAD), ExpectFileDialog(fifo),
                  ExpectMessageBox("Could not open file", wxOK | wxICON_ERROR));
    // A local socket's name is listed like a file but cannot be opened.
    wxTEST_DIALOG(Menu(ID_MENU_LOAD), ExpectFileDialog(MakeSocketFile("socket.txt")),
                  ExpectMessageBox("Could not open file", wxOK | wxICON_ERROR));
    fs::create_directory(dir->path() + "/folder.txt"); // opens, but cannot be read
    wxTEST_DIALOG(Menu(ID_MENU_LOAD), ExpectFileDialog(dir->path() + "/folder.txt"),
                  ExpectMessageBox("Could not read file", wxOK | wxICON_ERROR));
    wxTEST_DIALOG(Menu(ID_MENU_LOAD), ExpectFileDialog("", wxID_CANCEL));
    // One check serves the four attempts above: three failures and a cancelled dialog must each
    // have left the queue as it was.
    EXPECT_EQ(win->m_sendQueue, MessageQueue{"1 2 3"});
    EXPECT_EQ(LogLines(before).size(), 0u) << "nothing is logged";
}

TEST_F(MessagesTest, SendingPutsExactBytesOnTheWireInFileOrderAndEmptiesTheQueue)
{
    Peer client = ServeClient();
    std::string all;
    // The third line, two quotes, is a valid message of no bytes. It takes a place in the queue,
    // hence five messages, but adds nothing on the wire.
    std::string file = "\"Hi\"\n0 65\n\"\"\n0x0 0xff 0x100 255\n";
    for (int b = 1; b < 256; ++b)
        all += " " + std::to_string(b);
    file += all + "\n";
    Load(WriteFile("send.txt", file));
    ASSERT_EQ(win->m_sendQueue.size(), 5u);

    Menu(ID_MENU_SEND_QUEUE);
    // The lengths are given because a zero byte would otherwise end the literal. In the second run
    // of four, 0x100 has saturated to 0xff, so it reads 0, 255, 255, 255.
    std::string expected = std::string("Hi") + std::string("\0A", 2) + std::string("\0\xff\xff\xff", 4);
    for (int b = 1; b < 256; ++b)
        expected += static_cast<char>(b);
    EXPECT_EQ(ReceiveAtLeast(client, expected.size()), expected);
    EXPECT_TRUE(win->m_sendQueue.empty());
    EXPECT_EQ(LogCount(">> Hi (72 105 )"), 1);
    EXPECT_EQ(LogCount(">> \\x00A (0 65 )"), 1) << "the whole message is shown";
    EXPECT_EQ(LogCount(">> \\x00\\xFF\\xFF\\xFF (0 255 255 255 )"), 1);
    // Four messages give eight of these signs, and the message of bytes 1 to 255 holds one more as
    // its byte 62. Nine halved as integers is 4; a line for the empty message would make it 5.
    EXPECT_EQ(LogText().Freq('>') / 2, 4) << "the empty message logs nothing";

    // The first send emptied the queue, so a second one has nothing to send and says so.
    wxTEST_DIALOG(Menu(ID_MENU_SEND_QUEUE),
                  ExpectMessageBox("No loaded messages", wxOK | wxICON_EXCLAMATION));
}

TEST_F(MessagesTest, SendingFromTheClientRoleGoesToTheServerInFileOrder)
{
    // The listener comes first, because the client role needs a port that already accepts
    // connections.
    Listener server;
    StartClientRole("127.0.0.1", server.port());
    Peer peer = AcceptClientRole(server);
    Load(WriteFile("client.txt", "\"one\"\n\"50%\"\n\"%s%d%n\"\n0x33\n"));
    Menu(ID_MENU_SEND_QUEUE);
    // The 13 bytes are 3 for one, 3 for 50%, 6 for the percent sequences and 1 for 0x33, the digit
    // 3. If a message were used as a format string, the third would come out changed.
    EXPECT_EQ(ReceiveAtLeast(peer, 13), "one50%%s%d%n3") << "a % goes out and is logged unchanged";
    // Connecting and loading log lines as well, so the sent ones are picked out by their prefix,
    // in the order they were logged.
    std::vector<wxString> sent;
    for (const wxString& line : LogLines())
        if (line.StartsWith(">> "))
            sent.push_back(line);
    EXPECT_EQ(sent, (std::vector<wxString>{">> one (111 110 101 )", ">> 50% (53 48 37 )",
                                           ">> %s%d%n (37 115 37 100 37 110 )", ">> 3 (51 )"}));
}

TEST_F(MessagesTest, SendingWithoutConnectionKeepsTheQueue)
{
    win->m_sendQueue = {"1"};
    wxTEST_DIALOG(Menu(ID_MENU_SEND_QUEUE),
                  ExpectMessageBox("Connection not established", wxOK | wxICON_EXCLAMATION));
    EXPECT_EQ(win->m_sendQueue, MessageQueue{"1"});
}

TEST_F(MessagesTest, ReceivedMessagesAreSavedOnePerLineAfterTheOverwriteQuestion)
{
    // The file has to exist beforehand, or the overwrite question would not be asked.
    const std::string path = WriteFile("saved.txt", "old content that must go\n");
    // The entries hold a line feed, a zero byte in the middle and a zero byte at the start, which
    // would cut or split them if they were handled as C strings.
    SetReceived({"abc", "de", "x\ny", std::string("f\0g", 3), std::string("\0z", 2)});

    // Cancel in the dialog itself changes nothing.
    wxTEST_DIALOG(
        Menu(ID_MENU_SAVE_RCV),
        ExpectFileDialog("", wxID_CANCEL).Looks("Save received messages", "text files|*.txt", wxFD_SAVE));
    EXPECT_EQ(win->m_rcvQueue.Count(), 5u);

    // No: the dialog comes again; Cancel there leaves everything as it was.
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(path),
                  ExpectMessageBox("File exists, overwrite?", "File exists",
                                   wxYES_NO | wxCANCEL | wxICON_QUESTION, wxID_NO),
                  ExpectFileDialog(path),
                  ExpectMessageBox("File exists, overwrite?", "File exists",
                                   wxYES_NO | wxCANCEL | wxICON_QUESTION, wxID_CANCEL));
    EXPECT_EQ(ReadFileBytes(path), "old content that must go\n");
    EXPECT_EQ(win->m_rcvQueue.Count(), 5u);

    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(path),
                  ExpectMessageBox("File exists, overwrite?", "File exists",
                                   wxYES_NO | wxCANCEL | wxICON_QUESTION, wxID_YES));
    // The 18 bytes are 4, 3, 4, 4 and 3 for the five entries with their line feeds. The line feed
    // inside the third is written as it is, so that entry takes two lines.
    EXPECT_EQ(ReadFileBytes(path), std::string("abc\nde\nx\ny\nf\0g\n\0z\n", 18))
        << "every byte of each entry";
    // A save that succeeds empties the queue, which is why the next save finds nothing.
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    EXPECT_EQ(LogCount("saving:  abc"), 1);
    EXPECT_EQ(LogCount("saving:  f\\x00g"), 1);
    EXPECT_EQ(LogCount("saving:  \\x00z"), 1);

    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV),
                  ExpectMessageBox("No received messages", wxOK | wxICON_EXCLAMATION));
}

TEST_F(MessagesTest, FailedSaveIsReportedAndKeepsWhatWasNotWritten)
{
    SetReceived({"one", "two"});
    // Every write to /dev/full fails with "no space left on device"; it is
    // not a regular file, so nothing asks about overwriting it.
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog("/dev/full"),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(Received(), (MessageQueue{"one", "two"})) << "all kept, in order";
    // The log gives the system's reason and says that the messages are kept, which the message box
    // does not.
    EXPECT_EQ(LogCount("Error: could not save received messages to /dev/full (No space left on device); "
                       "they are kept"),
              1);

    // A local socket's name cannot be opened as a file at all, and a FIFO
    // is not waited on, whether or not something reads it.
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(MakeSocketFile("socket.txt")),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    const std::string fifo = dir->path() + "/fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(fifo),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    // A non-blocking open for reading returns at once though nothing writes. With a reader
    // present, opening the FIFO for writing could succeed, so this attempt shows that it is
    // refused even then.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(fifo),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    if (reader >= 0)
        close(reader);
    // Four failed saves in a row have neither dropped nor doubled an entry.
    EXPECT_EQ(win->m_rcvQueue.Count(), 2u);
}

// A save that fails while its "saving:" lines are still being shown shows
// no more of them: those entries were not saved.
TEST_F(MessagesTest, AFailedSaveStopsShowingItsEntries)
{
    MessageQueue entries;
    // So many entries that the failure comes before their lines have been shown; with a few, the
    // showing might be over first and the test would prove nothing.
    for (int i = 0; i < 100000; ++i)
        entries.push_back(wxString::Format("entry %06d", i).ToStdString());
    SetReceived(entries);
    // Set up before the save, so that it sees the lines from the first one on.
    LogLineClock saving("saving:  ");
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog("/dev/full"),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    const size_t shown = saving.times.size();
    // If every entry had been shown already, the unchanged count below would not prove that the
    // showing stopped.
    EXPECT_LT(shown, entries.size());
    // Events go on being handled for a while, so that lines still waiting would have the chance to
    // appear.
    PumpFor(300);
    EXPECT_EQ(saving.times.size(), shown);
    EXPECT_EQ(win->m_rcvQueue.Count(), entries.size()) << "all kept";
}

TEST_F(MessagesTest, EmptyingDiscardsTheReceivedMessagesSilently)
{
    SetReceived({"a", "b"});
    const wxString before = LogText();
    Menu(ID_MENU_EMPTY_RCV);
    // The second call meets an empty queue and must be just as silent.
    Menu(ID_MENU_EMPTY_RCV);
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    EXPECT_EQ(LogText(), before);
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV),
                  ExpectMessageBox("No received messages", wxOK | wxICON_EXCLAMATION));
}

TEST_F(MessagesTest, DataReceivedAsServerNeverEntersTheReceivedQueue)
{
    Peer client = ServeClient();
    ASSERT_TRUE(client.Send("to the server"));
    // Waiting for the log line makes sure that the data has been handled; otherwise the queue
    // could be empty merely because nothing had arrived yet.
    ASSERT_TRUE(PumpUntil([&] { return LogHas("<< to the server"); }));
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV),
                  ExpectMessageBox("No received messages", wxOK | wxICON_EXCLAMATION));
}
