// The received-data log file as the main window opens and writes it.
#include "Harness.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Each test prepares the working directory before the window starts.
class LogFileTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        dir = new TempWorkDir;
        dir->AddIcon();
    }
    void Start()
    {
        wxArrayString loopback;
        loopback.Add("127.0.0.1");
        StartWindow(loopback);
    }
    std::string LogFile() const { return ReadFileBytes(dir->path() + "/log_messages.txt"); }
};

TEST_F(LogFileTest, RecordsAreAppendedAfterEarlierContentAndFlushedAtOnce)
{
    std::ofstream(dir->path() + "/log_messages.txt", std::ios::binary) << "from an earlier run\n";
    Start();
    win->WriteLogMessagesFile("first");
    win->WriteLogMessagesFile(std::string("two\nlines\0kept", 14));
    win->WriteLogMessagesFile("");

    // Read while the window still holds the file open: nothing is buffered.
    const std::string text = LogFile();
    const std::string stamp = " ; ";
    ASSERT_EQ(text.rfind("from an earlier run\n", 0), 0u) << text;
    std::istringstream lines(text.substr(20));
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) {
        // A record's line end; a line feed of the data comes alone.
        if (std::string(kTextLineEnd) == "\r\n" && !line.empty() && line.back() == '\r')
            line.pop_back();
        got.push_back(line);
    }
    ASSERT_EQ(got.size(), 4u) << text;
    EXPECT_NE(got[0].find(" ; first"), std::string::npos);
    EXPECT_EQ(got[0].size() - got[0].find(" ; "), std::string(" ; first").size());
    EXPECT_NE(got[1].find(" ; two"), std::string::npos);
    EXPECT_EQ(got[2], std::string("lines\0kept", 10))
        << "a line feed in the data starts a new line; zero bytes stay";
    EXPECT_EQ(got[3].substr(got[3].size() - 3), " ; ") << "an empty block leaves an empty record";
}

TEST_F(LogFileTest, FileThatCannotBeOpenedIsReportedAndRecordsAreDropped)
{
    fs::create_directory(dir->path() + "/log_messages.txt"); // in the way of the file
    Start();
    EXPECT_EQ(LogCount("Opening log messages file: ./log_messages.txt"), 1);
    EXPECT_TRUE(LogHas("could not open log messages file ./log_messages.txt")) << LogText();
    EXPECT_TRUE(LogHas("received data will not be recorded"));

    win->WriteLogMessagesFile("dropped");
    EXPECT_TRUE(fs::is_directory(dir->path() + "/log_messages.txt"));
    EXPECT_FALSE(LogHas("no longer being recorded")) << "the failure is reported once";
}
