// The client role receiving more than its received messages keep in
// memory: the rest goes to a temporary file, and the saves, Empty and the
// counts behave as without it, byte for byte. A temporary file that cannot
// be written is said once, and what was not kept is counted at the save.
#include "Harness.h"
#include "formats/MessageFileWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The log lines that begin with any of `prefixes`, in the order logged,
// while the object lives; they still reach the log window.
class LogLinesKept : public wxLogInterposer
{
public:
    explicit LogLinesKept(std::vector<wxString> prefixes)
        : m_prefixes(std::move(prefixes))
    {}
    std::vector<wxString> lines;
    size_t CountOf(const wxString& prefix) const
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const wxString& line) { return line.StartsWith(prefix); });
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        for (const wxString& prefix : m_prefixes)
            if (msg.StartsWith(prefix)) {
                lines.push_back(msg);
                break;
            }
        wxLogInterposer::DoLogRecord(level, msg, info);
    }
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {} // the log window shows them

private:
    std::vector<wxString> m_prefixes;
};

// Bytes of every value, with line ends and zero bytes among them, in a
// sequence that never repeats within a megabyte.
std::string Stream(size_t size, bool lineFeeds = true)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    if (!lineFeeds)
        std::replace(bytes.begin(), bytes.end(), '\n', ' ');
    return bytes;
}

std::string Joined(const MessageQueue& entries)
{
    std::string all;
    for (const std::string& entry : entries)
        all += entry;
    return all;
}

const size_t kBound = 16 << 10;

// The client role connected to a server on 127.0.0.1, its received
// messages bounded to 16 kB of memory and their file in a folder of the
// test's own.
class ClientRoleSpillTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        CtrlWinTest::SetUp();
        spillFolder = fs::path(dir->path()) / "spill";
        fs::create_directory(spillFolder);
        win->m_rcvQueue.SetMemoryBound(kBound);
        win->m_rcvQueue.SetFolder(spillFolder);
    }

    // The server sends `bytes`; true once the client role has read them
    // all, as `readSoFar` counts them.
    bool Receive(const std::string& bytes, const std::function<size_t()>& readSoFar)
    {
        if (!peer.connected()) {
            StartClientRole("127.0.0.1", server.port());
            peer = AcceptClientRole(server);
        }
        const size_t before = readSoFar();
        std::thread sender([&] { peer.Send(bytes); });
        const bool all = PumpUntil([&] { return readSoFar() >= before + bytes.size(); }, 60000);
        sender.join();
        return all;
    }
    bool Receive(const std::string& bytes)
    {
        return Receive(bytes, [&] { return static_cast<size_t>(win->m_rcvQueue.Bytes()); });
    }
    // The data bytes of log_messages.txt's records (for data without line
    // feeds).
    size_t LogFileBytes() const
    {
        size_t bytes = 0;
        for (const std::string& record : LogFileRecords())
            bytes += record.size();
        return bytes;
    }
    // The temporary files that still take room (see ReceivedStoreTest).
    int SpillFilesInUse() const
    {
        int files = 0;
#ifdef __linux__
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (fs::read_symlink(fd.path(), error).string().rfind(spillFolder.string(), 0) == 0 && !error)
                ++files;
        }
#else
        for (const auto& entry : fs::directory_iterator(spillFolder))
            if (entry.is_regular_file())
                ++files;
#endif
        return files;
    }

    fs::path spillFolder;
    Listener server;
    Peer peer;
};

} // namespace

TEST_F(ClientRoleSpillTest, WhatGoesToTheTemporaryFileIsSavedEmptiedAndCountedAsIfInMemory)
{
    const std::string sent = Stream(1 << 20);
    ASSERT_TRUE(Receive(sent));
    EXPECT_EQ(win->m_rcvQueue.Bytes(), sent.size());
    EXPECT_TRUE(win->m_rcvQueue.HasFile());
    EXPECT_EQ(SpillFilesInUse(), 1);
    EXPECT_LE(win->m_rcvQueue.MemoryBytes(), kBound + 4 + 2047);
    const MessageQueue entries = Received();
    EXPECT_TRUE(Joined(entries) == sent) << "no byte lost or reordered";

    // As a message file: the entries stay, the file holds each as a line.
    // (The log window may still be taking in the "<< " lines meanwhile.)
    LogLinesKept logged({"Saved ", "saving:  "});
    const std::string capture = dir->path() + "/capture.txt";
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV_AS_MESSAGES), ExpectFileDialog(capture));
    ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }, 60000));
    std::string lines;
    for (const std::string& entry : entries)
        lines += MessageFileLine(entry);
    std::string captured = ReadFileBytes(capture);
    captured.erase(0, captured.find(kTextLineEnd) + std::string(kTextLineEnd).size());
    EXPECT_TRUE(captured == lines);
    EXPECT_EQ(
        logged.lines,
        std::vector<wxString>{
            wxString::Format("Saved %zu received messages as message file ", entries.size()) + capture});
    EXPECT_EQ(win->m_rcvQueue.Count(), entries.size());

    // As received: every entry leaves, each logged, and the file goes.
    const std::string saved = dir->path() + "/saved.txt";
    logged.lines.clear();
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV), ExpectFileDialog(saved));
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }, 60000));
    std::string expected;
    for (const std::string& entry : entries)
        expected += entry + kTextLineEnd;
    EXPECT_TRUE(ReadFileBytes(saved) == expected);
    ASSERT_EQ(logged.lines.size(), entries.size());
    EXPECT_EQ(logged.lines.front(), "saving:  " + win->DataText(entries.front()));
    EXPECT_EQ(logged.lines.back(), "saving:  " + win->DataText(entries.back()));
    EXPECT_EQ(SpillFilesInUse(), 0) << "the save took the file with it";

    // Empty lets go of the file too.
    ASSERT_TRUE(Receive(Stream(256 << 10)));
    EXPECT_EQ(SpillFilesInUse(), 1);
    Menu(ID_MENU_EMPTY_RCV);
    EXPECT_TRUE(win->m_rcvQueue.Empty());
    EXPECT_EQ(SpillFilesInUse(), 0);
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV),
                  ExpectMessageBox("No received messages", wxOK | wxICON_EXCLAMATION));
}

// Both saves of some twenty megabytes, most of them read back from the
// temporary file, through a stand-in that counts the write calls: a disk
// that writes each call through takes pieces this size at nearly its full
// speed, where a call per entry would crawl.
TEST_F(ClientRoleSpillTest, BothSavesWriteInPiecesOfAtLeastAQuarterMegabyte)
{
    MessageQueue entries;
    std::string asReceived;
    std::string asMessages = MessageFileHeading(wxDateTime::Now());
    for (int i = 0; i < 10000; ++i) {
        std::string entry = Stream(2047);
        entry.replace(0, 5, wxString::Format("%05d", i).ToStdString());
        asReceived += entry + kTextLineEnd;
        asMessages += MessageFileLine(entry);
        entries.push_back(std::move(entry));
    }
    SetReceived(entries);
    ASSERT_TRUE(win->m_rcvQueue.HasFile());
    const struct
    {
        const char* name;
        bool asMessageFile;
        size_t size; // of the file
    } saves[] = {{"as message file", true, asMessages.size()}, {"as received", false, asReceived.size()}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        const std::string path = dir->path() + "/saved.txt";
        SaveFile file;
        ASSERT_TRUE(file.Open(path));
        auto mutex = std::make_shared<std::mutex>();
        auto calls = std::make_shared<std::vector<size_t>>();
        file.SetWriteCall([mutex, calls](int fd, const char* data, size_t size) -> long {
            {
                const std::lock_guard<std::mutex> counting(*mutex);
                calls->push_back(size);
            }
#ifdef _WIN32
            return _write(fd, data, static_cast<unsigned>(size));
#else
            return static_cast<long>(write(fd, data, size));
#endif
        });
        if (save.asMessageFile)
            win->StartSavingAsMessageFile(file, path);
        else
            win->StartSaving(file, path);
        ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }, 60000));
        EXPECT_EQ(ReadFileBytes(path).size(), save.size);
        const std::lock_guard<std::mutex> counted(*mutex);
        ASSERT_FALSE(calls->empty());
        EXPECT_LE(calls->size(), save.size / (256 << 10) + 1);
        for (size_t i = 0; i + 1 < calls->size(); ++i)
            EXPECT_GE((*calls)[i], 256u << 10) << "call " << i;
    }
    EXPECT_TRUE(ReadFileBytes(dir->path() + "/saved.txt") == asReceived);
}

// The disk fails at the save's last step, the sync that makes the file
// whole before it takes the target's place: the save says so, the file
// saved to is left as it was, and the entries stay. Nothing claims it saved.
TEST_F(ClientRoleSpillTest, ASaveWhoseLastStepFailsIsNotReportedAsSaved)
{
    MessageQueue entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back(Stream(2000));
    SetReceived(entries);
    const std::string path = dir->path() + "/saved.txt";
    std::ofstream(path, std::ios::binary) << "previous\n";
    LogLinesKept said({"Error: could not save", "Saved "});
    SaveFile file;
    ASSERT_TRUE(file.Open(path));
    file.SetSyncCall([](int) {
        errno = EIO;
        return -1;
    });
    win->StartSaving(file, path);
    wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }, 60000)),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(ReadFileBytes(path), "previous\n");
    EXPECT_EQ(said.lines, std::vector<wxString>{"Error: could not save received messages to " + path + " (" +
                                                wxString(std::strerror(EIO)) + "); they are kept"});
    EXPECT_EQ(win->m_rcvQueue.Count(), entries.size());
}

// A file where the folder should be: the temporary file cannot be made.
TEST_F(ClientRoleSpillTest, ATemporaryFileThatCannotBeWrittenIsSaidOnceAndWhatWasNotKeptIsCountedAtTheSave)
{
    const fs::path notAFolder = fs::path(dir->path()) / "not a folder";
    std::ofstream(notAFolder) << "a file";
    win->m_rcvQueue.SetFolder(notAFolder);
    LogLinesKept said({"Error: ", "saving:  ", "Saved "});
    const std::string sent = Stream(256 << 10, false);
    const auto recorded = [&] { return LogFileBytes(); };
    ASSERT_TRUE(Receive(sent, recorded));
    ASSERT_TRUE(Receive(sent, recorded)) << "receiving goes on";
    const std::vector<std::string> records = LogFileRecords();
    std::string logged;
    for (const std::string& record : records)
        logged += record;
    EXPECT_TRUE(logged == sent + sent) << "every byte in log_messages.txt";
    EXPECT_EQ(said.CountOf("Error: cannot keep more received messages: cannot write to a temporary file in " +
                           wxString(notAFolder.u8string().c_str(), wxConvUTF8) + " ("),
              1u);

    const MessageQueue kept = Received();
    ASSERT_LT(kept.size(), records.size());
    const std::string keptBytes = Joined(kept);
    EXPECT_TRUE(keptBytes == logged.substr(0, keptBytes.size())) << "the oldest, whole";

    // The first save, here as a message file, says how many were not kept
    // before it says what it saved; the next one has nothing more to say.
    const std::string capture = dir->path() + "/capture.txt";
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV_AS_MESSAGES), ExpectFileDialog(capture));
    ASSERT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); }));
    const wxString count = wxString::Format("Error: %zu received messages (%zu bytes) that came from ",
                                            records.size() - kept.size(), logged.size() - keptBytes.size());
    ASSERT_EQ(said.CountOf(count), 1u);
    const auto countAt = std::find_if(said.lines.begin(), said.lines.end(),
                                      [&](const wxString& line) { return line.StartsWith(count); });
    EXPECT_TRUE(countAt->EndsWith(" were not kept for saving")) << *countAt;
    EXPECT_TRUE(countAt + 1 != said.lines.end() && (countAt + 1)->StartsWith("Saved "));

    const std::string path = dir->path() + "/saved.txt";
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(path));
    EXPECT_EQ(ReadFileBytes(path).size(), keptBytes.size() + kept.size() * std::string(kTextLineEnd).size());
    EXPECT_EQ(said.CountOf("saving:  "), kept.size());
    EXPECT_EQ(said.CountOf("Error: "), 2u) << "each said once, and nothing else went wrong";
}

#ifdef __linux__
// The temporary file no longer holds what it was given (cut short here
// through its descriptor): the save fails and says why, and the file saved
// to is left as it was.
TEST_F(ClientRoleSpillTest, ATemporaryFileThatCannotBeReadBackFailsTheSave)
{
    MessageQueue entries;
    for (int i = 0; i < 500; ++i)
        entries.push_back(Stream(2000));
    SetReceived(entries);
    int spill = -1;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error).string().rfind(spillFolder.string(), 0) == 0 && !error)
            spill = std::stoi(fd.path().filename().string());
    }
    ASSERT_GE(spill, 0);
    ASSERT_EQ(ftruncate(spill, 100000), 0);

    const std::string path = dir->path() + "/saved.txt";
    std::ofstream(path) << "previous\n";
    LogLinesKept said({"Error: could not save"});
    wxTEST_DIALOG(SaveReceived(), ExpectFileDialog(path),
                  ExpectMessageBox("File exists, overwrite?", "File exists",
                                   wxYES_NO | wxCANCEL | wxICON_QUESTION, wxID_YES),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(ReadFileBytes(path), "previous\n");
    EXPECT_EQ(said.lines, std::vector<wxString>{"Error: could not save received messages to " + path +
                                                " (Input/output error); they are kept"});
    EXPECT_EQ(win->m_rcvQueue.Count(), entries.size());
}
#endif
