// The real Windows program, started as a separate process and worked through
// its controls as a user would: its command line, the server role on
// 127.0.0.1 with the received-data log file, and the client role's saved
// received messages. Runs on Windows and under Wine.
#include "DesktopCheck.h"
#include "Peers.h"
#include "Program.h"
#include "WindowsControls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The identifiers the program gives its controls and menu items.
const int kMenuSaveReceived = 6004;
const int kTextBox = 6008; // every text box: Client IP, the two ports, Message
const int kServerIpChoice = 6009;
const int kRoleRadio = 6010; // Server, then Client
const int kConnectButton = 6013;

// The program started by the tests shares this process's desktop, made here
// before any test, so that a session without one is started again instead of
// failing every test.
class DesktopEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { EndUnlessAWindowCanBeMade(); }
};
::testing::Environment* const kDesktop = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

std::string WindowsLines(const std::string& text)
{
    std::string lines;
    for (const char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowsProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        do
            dir = fs::temp_directory_path() / ("quillon-run-" + std::to_string(random()));
        while (!fs::create_directory(dir));
        fs::copy_file(fs::path(QUILLON_ICON), dir / "Quillon.ico");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Starts the program in the folder and waits until its main window has
    // its controls.
    void StartWindows()
    {
        program = std::make_unique<Program>(dir.string());
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(
            WaitFor([&] { return (frame = FindTopWindow(program->pid(), L"Quillon")) != nullptr; }, 120))
            << "no main window";
        ASSERT_TRUE(WaitFor([&] { return !Controls(frame, kConnectButton, L"Button").empty(); }, 60));
        ASSERT_NE(FindTopWindow(program->pid(), L"Quillon - Log"), nullptr);
        textBoxes = Controls(frame, kTextBox, L"Edit");
        ASSERT_EQ(textBoxes.size(), 4u);
    }
    HWND Control(int id, const wchar_t* className, size_t index = 0)
    {
        const std::vector<HWND> found = Controls(frame, id, className);
        return index < found.size() ? found[index] : nullptr;
    }
    // The close box ends the program with status 1.
    void CloseAndExpectStatusOne()
    {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(program->ExitStatus(60), 1);
    }
    std::string LogFile() const { return ReadWhole(dir / "log_messages.txt"); }
    // Waits until log_messages.txt holds `count` records ending in CR LF.
    bool WaitForRecords(size_t count)
    {
        return WaitFor(
            [&] {
                const std::string log = LogFile();
                size_t records = 0;
                for (size_t at = log.find(" ; "); at != std::string::npos; at = log.find(" ; ", at + 3))
                    ++records;
                return records >= count && log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0;
            },
            30);
    }

    fs::path dir;
    std::unique_ptr<Program> program;
    HWND frame = nullptr;
    std::vector<HWND> textBoxes; // Client IP, server port, client port, Message
};

// Output redirected to files, as from a console with > and 2>: Windows line
// ends, the same statuses as on Linux.
TEST_F(WindowsProcessTest, OptionsAreAnsweredWithoutAWindow)
{
    const std::string usage = "Usage: quillon [--help] [--version]\n";
    const struct
    {
        std::string argument;
        int status;
        std::string outStart;
        std::string err;
    } cases[] = {
        {"--help", 0, usage + "\n", ""},
        {"--version", 0, "quillon " QUILLON_VERSION "\n", ""},
        {"--frob", 2, "", "quillon: unknown option '--frob'\n" + usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Program options(dir.string(), {c.argument});
        ASSERT_TRUE(options.started());
        EXPECT_EQ(options.ExitStatus(60), c.status);
        EXPECT_EQ(FindTopWindow(options.pid(), L""), nullptr);
        const std::string out = options.Out();
        EXPECT_EQ(out.substr(0, WindowsLines(c.outStart).size()), WindowsLines(c.outStart));
        if (c.outStart.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(options.Err(), WindowsLines(c.err));
    }
}

// Every byte reaches the log file as it came, zero bytes and line ends
// included, and each record ends with CR LF.
TEST_F(WindowsProcessTest, ServerOnLoopbackRecordsEveryByteWithWindowsLineEnds)
{
    StartWindows();
    HWND choice = Control(kServerIpChoice, L"ComboBox");
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(Choose(choice, L"127.0.0.1")) << "127.0.0.1 not offered";
    const int port = FreeLoopbackPort();
    SetText(textBoxes[1], std::to_wstring(port));
    Click(Control(kConnectButton, L"Button"));

    Peer client;
    ASSERT_TRUE(WaitFor([&] { return (client = Peer::ConnectTo(port)).connected(); }, 30));
    const std::string first("A\0B\r\nC", 6);
    const std::string second("\n\r\0end", 6);
    ASSERT_TRUE(client.Send(first));
    ASSERT_TRUE(WaitForRecords(1)) << LogFile();
    ASSERT_TRUE(client.Send(second));
    ASSERT_TRUE(WaitForRecords(2)) << LogFile();

    const std::string log = LogFile();
    const size_t firstData = log.find(" ; ") + 3;
    ASSERT_EQ(log.compare(firstData, first.size() + 2, first + "\r\n"), 0) << log;
    const size_t secondStart = firstData + first.size() + 2;
    const size_t secondData = log.find(" ; ", secondStart) + 3;
    EXPECT_EQ(log.substr(secondData), second + "\r\n");
    for (const std::string& date :
         {log.substr(0, firstData - 3), log.substr(secondStart, secondData - 3 - secondStart)}) {
        EXPECT_FALSE(date.empty());
        EXPECT_EQ(date.find_first_of("\r\n"), std::string::npos) << date;
    }
    CloseAndExpectStatusOne();
}

// The blocks received as client, saved through the file dialog: one per
// line, each ending with CR LF, every byte kept.
TEST_F(WindowsProcessTest, ClientRoleSavesReceivedMessagesWithWindowsLineEnds)
{
    Listener server;
    ASSERT_TRUE(server.ok());
    StartWindows();
    Click(Control(kRoleRadio, L"Button", 1));
    SetText(textBoxes[0], L"127.0.0.1");
    SetText(textBoxes[2], std::to_wstring(server.port()));
    Click(Control(kConnectButton, L"Button"));
    Peer peer;
    ASSERT_TRUE(WaitFor([&] { return (peer = server.TryAccept()).connected(); }, 30));

    const std::string first = "first";
    const std::string second("sec\0ond", 7);
    ASSERT_TRUE(peer.Send(first));
    ASSERT_TRUE(WaitForRecords(1)) << LogFile();
    ASSERT_TRUE(peer.Send(second));
    ASSERT_TRUE(WaitForRecords(2)) << LogFile();

    PostMenuCommand(frame, kMenuSaveReceived);
    HWND dialog = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (dialog = FindTopWindow(program->pid(), L"", L"#32770")) != nullptr; }, 30));
    // The dialog's one text box where a name can be typed.
    std::vector<HWND> edits;
    ASSERT_TRUE(WaitFor([&] { return !(edits = ShownControls(dialog, L"Edit")).empty(); }, 10));
    HWND name = edits.front();
    const fs::path saved = dir / "saved.txt";
    SetText(name, saved.wstring());
    ClickLater(GetDlgItem(dialog, IDOK));

    const std::string expected = first + "\r\n" + second + "\r\n";
    EXPECT_TRUE(WaitFor([&] { return ReadWhole(saved) == expected; }, 30)) << ReadWhole(saved);
    CloseAndExpectStatusOne();
}

} // namespace
