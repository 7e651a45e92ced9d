// A save never leaves a file cut short: Exit waits for it, a save killed
// mid-way leaves the previous file whole, and a save that fails keeps what
// it should. The cases that end the process run in a child process of
// their own (a death test), which runs the test from its start again.
#include "Harness.h"
#include "formats/LogRecord.h"
#include "formats/MessageFileWriter.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <signal.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

const char kPrevious[] = "the previous file, whole\n";
const wxString kWaiting = "Waiting for the received messages to be saved before exiting";

// The folder of the saved file, the same for a test and its child: the
// child works in a working directory of its own and finds this one in the
// environment the test leaves it.
class SharedFolder
{
public:
    SharedFolder()
    {
        if (const char* inherited = std::getenv(kVariable)) {
            m_path = inherited;
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "quillon-shared-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory");
        m_path = pattern;
        setenv(kVariable, m_path.c_str(), 1);
        m_owner = true;
    }
    ~SharedFolder()
    {
        if (!m_owner)
            return;
        unsetenv(kVariable);
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    static constexpr const char* kVariable = "QUILLON_TEST_SHARED_FOLDER";
    std::string m_path;
    bool m_owner = false;
};

// Some twenty megabytes of received blocks, as the client role keeps them,
// and the file a save of them makes.
MessageQueue LargeQueue(std::string& saved)
{
    MessageQueue entries;
    for (int i = 0; i < 10000; ++i) {
        std::string entry(2047, static_cast<char>('a' + i % 26));
        entry.replace(0, 5, wxString::Format("%05d", i).ToStdString());
        saved += SavedLine(entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// What a file beside `target` left by a save cut short holds; empty if none.
std::vector<std::string> FilesLeftBeside(const std::string& target)
{
    std::vector<std::string> left;
    const fs::path path(target);
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path() != path)
            left.push_back(ReadFileBytes(entry.path().string()));
    return left;
}

// A window holding some twenty megabytes of received messages, most of them
// in its temporary file, and the file they are to be saved to, which holds
// a previous save.
class SaveAndExitTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe"); // the toolkit runs threads of its own
        CtrlWinTest::SetUp();
        shared = std::make_unique<SharedFolder>();
        path = shared->path() + "/saved.txt";
        std::ofstream(path) << kPrevious;
        win->m_rcvQueue.SetMemoryBound(1 << 20);
        SetReceived(LargeQueue(expected));
    }
    void TearDown() override
    {
        CtrlWinTest::TearDown();
        shared.reset();
    }

    // In the child: the save `command` to `path`, replacing it, then Exit,
    // twice. Ends the process when the save ends; the exit codes other than
    // 1 tell what went wrong before that.
    [[noreturn]] void SaveThenExit(int command = ID_MENU_SAVE_RCV)
    {
        wxTEST_DIALOG(Menu(command), ExpectFileDialog(path),
                      ExpectMessageBox("File exists, overwrite?", "File exists",
                                       wxYES_NO | wxCANCEL | wxICON_QUESTION, wxID_YES));
        Menu(ID_MENU_EXIT); // handled at once: the save cannot have ended yet
        if (Status() != kWaiting || LoggedCount(kWaiting) != 1)
            std::_Exit(3);
        win->Close(); // the close box, meanwhile
        if (LoggedCount(kWaiting) != 1)
            std::_Exit(4);
        PumpUntil([] { return false; }, 120000);
        std::_Exit(5);
    }

    std::unique_ptr<SharedFolder> shared;
    std::string path;
    std::string expected; // the file a save of the received messages makes
};

using SaveAndExitEmptyingTest = CtrlWinTest;

} // namespace

TEST_F(SaveAndExitTest, ExitDuringASaveWaitsForTheFileToBeCompleteThenEndsWithStatusOne)
{
    std::string messageLines;
    for (const std::string& entry : Received())
        messageLines += MessageFileLine(entry);
    const struct
    {
        const char* name;
        int command;
        std::string file; // after the first line, for a message file
        bool dated;       // the first line says when the file was written
    } saves[] = {
        {"as received", ID_MENU_SAVE_RCV, expected, false},
        {"as message file", ID_MENU_SAVE_RCV_AS_MESSAGES, messageLines, true},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        std::ofstream(path) << kPrevious;
        EXPECT_EXIT(SaveThenExit(save.command), ::testing::ExitedWithCode(1), "");
        std::string saved = ReadFileBytes(path);
        if (save.dated)
            saved.erase(0, saved.find('\n') + 1);
        EXPECT_EQ(saved.size(), save.file.size());
        EXPECT_TRUE(saved == save.file) << "every entry, whole";
        EXPECT_TRUE(FilesLeftBeside(path).empty());
    }
}

TEST_F(SaveAndExitTest, ExitDuringASaveThatFailsKeepsThePreviousFileAndEndsWithStatusOne)
{
    // The file size limit stands in for a disk that fills up part-way.
    const auto failingSave = [&] {
        signal(SIGXFSZ, SIG_IGN); // so that the write fails (EFBIG) instead
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        SaveThenExit();
    };
    EXPECT_EXIT(failingSave(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadFileBytes(path), kPrevious);
    EXPECT_TRUE(FilesLeftBeside(path).empty());
}

TEST_F(SaveAndExitTest, ASaveKilledMidWayLeavesThePreviousFileWhole)
{
    const size_t half = win->m_rcvQueue.Count() / 2;

    // The worker kills the process just before it writes the middle entry.
    const auto killedSave = [&] {
        SaveFile file;
        if (!file.Open(path))
            std::_Exit(3);
        auto lines = std::make_shared<std::atomic<size_t>>(0);
        win->StartSaving(file, path, [lines, half](const std::string& entry) {
            if ((*lines)++ == half)
                kill(getpid(), SIGKILL);
            return SavedLine(entry);
        });
        PumpUntil([] { return false; }, 120000);
        std::_Exit(4);
    };
    EXPECT_EXIT(killedSave(), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(ReadFileBytes(path), kPrevious);
    // What was written before the kill is beside it, in a file of its own:
    // the pieces complete before the middle entry.
    const std::vector<std::string> left = FilesLeftBeside(path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LE(left[0].size(), half * 2048);
    EXPECT_GT(left[0].size() + SaveJob::kPieceBytes + 2048, half * 2048);
    EXPECT_TRUE(left[0] == expected.substr(0, left[0].size()));
}

TEST_F(SaveAndExitEmptyingTest, EmptyingDuringASaveThatFailsDropsTheEntriesBeingSaved)
{
    SetReceived({"one", "two"});
    // Every write to /dev/full fails; the failure is handled from the event
    // loop, which runs only after the entries were emptied.
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV), ExpectFileDialog("/dev/full"));
    Menu(ID_MENU_EMPTY_RCV);
    win->m_rcvQueue.Append("received meanwhile");
    wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); })),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(Received(), MessageQueue{"received meanwhile"});
    EXPECT_EQ(LogCount("Error: could not save received messages to /dev/full (No space left on device); "
                       "they had been emptied meanwhile and are gone"),
              1);

    // The next save that fails, with nothing emptied, keeps its entries.
    wxTEST_DIALOG(Menu(ID_MENU_SAVE_RCV), ExpectFileDialog("/dev/full"));
    wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([&] { return !win->SavingReceivedMessages(); })),
                  ExpectMessageBox("Could not save received messages", wxOK | wxICON_ERROR));
    EXPECT_EQ(Received(), MessageQueue{"received meanwhile"});
    EXPECT_EQ(LogCount("Error: could not save received messages to /dev/full (No space left on device); "
                       "they are kept"),
              1);
}
