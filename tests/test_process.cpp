// The real program, started as a separate process: its command line, its
// start without a desktop, and its windows on the test's display.
#include "AccessibilityTree.h"
#include "Peers.h"
#include "Program.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Starts the expected standard output of --help, where an empty line follows it, and ends the
// expected standard error after an unknown option.
const std::string kUsage = "Usage: quillon [--help] [--version]\n";

// Gives each test a fresh directory, which it hands to Program and where it puts the icon or the
// log file, so that no test meets files another one left.
class TempDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string.
        // `dir` is set only once that has worked: gtest runs TearDown even after a failed SetUp,
        // and remove_all then gets an empty path and deletes nothing.
        std::string pattern = (fs::temp_directory_path() / "quillon-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string dir;
};

// Adds the test's own link to the display, through which the program's windows are found by title
// and sent keys and close requests.
class ProcessTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // Checked before the directory is made: a failure returns from here, the test body is
        // skipped, and TearDown has nothing to remove.
        ASSERT_TRUE(x.ok()) << "no display";
        TempDirTest::SetUp();
    }

    // Without this file a message box comes before the two windows, so a test that waits for the
    // windows straight away calls this before it starts the program.
    void AddIcon()
    {
        fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / "resources" / "Quillon.ico",
                      fs::path(dir) / "Quillon.ico");
    }
    bool Viewable(const std::string& title)
    {
        XWindowInfo info;
        return x.FindViewable(title, info);
    }
    // Gives 0 when no viewable window has that title, so callers first wait for BothWindowsUp.
    unsigned long WindowId(const std::string& title)
    {
        XWindowInfo info;
        return x.FindViewable(title, info) ? info.id : 0;
    }
    // Waits instead of looking once, since the windows appear some time after the process has
    // started. Both have to be viewable in the same look.
    bool BothWindowsUp()
    {
        return WaitFor([&] { return Viewable("Quillon - Log") && Viewable("Quillon"); });
    }

    XDisplay x;
};

using CommandLineProcessTest = TempDirTest;

// Every variable through which GTK could find a desktop.
const std::vector<std::string> kDesktopVariables = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                                    "XDG_RUNTIME_DIR"};

// An X display name that nothing on this machine serves.
std::string AbsentXDisplay()
{
    // Each X server on this machine has a socket file named after its number. If X1000 and X1001
    // exist, the result is ":1002".
    int number = 1000;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    return ":" + std::to_string(number);
}

} // namespace

TEST_F(CommandLineProcessTest, OptionsAreAnsweredWithoutADesktop)
{
    const struct
    {
        std::vector<std::string> arguments;
        int status;
        std::string outStart; // what standard output begins with; empty: nothing at all
        std::string err;
    } cases[] = {
        {{"--help"}, 0, kUsage + "\n", ""},
        {{"--version"}, 0, "quillon " QUILLON_VERSION "\n", ""},
        {{"--frob"}, 2, "", "quillon: unknown option '--frob'\n" + kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        Program program(dir, c.arguments, EnvironmentWith(kDesktopVariables));
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.ExitStatus(), c.status);
        const std::string out = program.Out();
        EXPECT_EQ(out.substr(0, c.outStart.size()), c.outStart);
        // An empty outStart would match whatever was printed, because substr(0, 0) is always
        // empty; silence therefore needs a comparison of its own.
        if (c.outStart.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(program.Err(), c.err);
    }
}

// The reason names each display that was set and could not be reached, X before Wayland, joined by
// a comma. "DISPLAY is not set" is expected only when neither variable is given.
TEST_F(CommandLineProcessTest, WithoutADesktopOneLineSaysWhyAndTheStatusIsOne)
{
    const std::string absentX = AbsentXDisplay();
    // An absolute path, so it needs no XDG_RUNTIME_DIR, and it lies in the test's new directory,
    // where nothing has created it.
    const std::string absentWayland = dir + "/no-compositor";
    const struct
    {
        std::vector<std::string> environment;
        std::string reason;
    } cases[] = {
        {{}, "DISPLAY is not set"},
        {{"DISPLAY=" + absentX}, "cannot open display '" + absentX + "'"},
        {{"WAYLAND_DISPLAY=" + absentWayland}, "cannot connect to Wayland display '" + absentWayland + "'"},
        // A name relative to XDG_RUNTIME_DIR, which is not set either.
        {{"WAYLAND_DISPLAY=wayland-absent"}, "cannot connect to Wayland display 'wayland-absent'"},
        {{"DISPLAY=" + absentX, "WAYLAND_DISPLAY=" + absentWayland},
         "cannot open display '" + absentX + "', cannot connect to Wayland display '" + absentWayland + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Program program(dir, {}, EnvironmentWith(kDesktopVariables, c.environment));
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.ExitStatus(), 1);
        // The whole of standard error is compared, so a further line from GTK or another library
        // would fail the case too.
        EXPECT_EQ(program.Err(),
                  "quillon: no graphical desktop found (" + c.reason + "); Quillon needs one to start\n");
        EXPECT_EQ(program.Out(), "");
    }
}

namespace {

// A Wayland display that takes each connection and closes it at once: a
// compositor there is found, though it serves nobody.
class ClosingCompositor
{
public:
    // The socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns. If bind or listen fails there is no thread, and `connections` stays 0.
    explicit ClosingCompositor(const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, 8) != 0)
            return;
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd waiting{m_fd, POLLIN, 0};
                // A bare accept would block until somebody connected and never see m_stop. With
                // this limit an idle thread looks at the flag about every 50 ms, which is also
                // about the longest the destructor waits for it.
                if (poll(&waiting, 1, 50) > 0) {
                    const int connection = accept(m_fd, nullptr, nullptr);
                    if (connection >= 0) {
                        ++connections;
                        close(connection);
                    }
                }
            }
        });
    }
    ~ClosingCompositor()
    {
        // The order matters: the flag lets the loop end, the join waits for it, and only then is
        // the descriptor closed, since the thread polls it until its last turn.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        close(m_fd);
    }
    // Counted by the thread while the test reads it, hence atomic.
    std::atomic<int> connections{0};

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// With neither variable set, GTK tries the default Wayland display; the
// check leaves the start to GTK when that display is there.
TEST_F(CommandLineProcessTest, WithNoVariablesTheDefaultWaylandDisplayIsLeftToGtk)
{
    const std::string runtime = dir + "/runtime";
    // The directory has to exist before the compositor binds its socket in it.
    std::filesystem::create_directory(runtime);
    // wayland-0 in XDG_RUNTIME_DIR is the name a Wayland client tries when WAYLAND_DISPLAY is not
    // set.
    ClosingCompositor compositor(runtime + "/wayland-0");
    Program program(dir, {}, EnvironmentWith(kDesktopVariables, {"XDG_RUNTIME_DIR=" + runtime}));
    ASSERT_TRUE(program.started());
    EXPECT_NE(program.ExitStatus(30), -1) << "GTK finds no compositor that serves it, and says so";
    EXPECT_EQ(program.Err().find("no graphical desktop found"), std::string::npos) << program.Err();
    EXPECT_GE(compositor.connections.load(), 2) << "the check, then GTK itself";
}

TEST_F(ProcessTest, CloseBoxEndsTheProcessWithStatusOneKeepingTheLogFile)
{
    AddIcon();
    // The temporary stream closes at the end of this statement, so the record is on disk before
    // the program starts.
    std::ofstream(dir + "/log_messages.txt") << "earlier record\n";
    Program program(dir);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(BothWindowsUp());

    x.RequestClose(WindowId("Quillon"));
    EXPECT_EQ(program.ExitStatus(), 1) << program.Err();
    std::ifstream in(dir + "/log_messages.txt");
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Equality also asks that this run, which made no connection, added nothing to the file.
    EXPECT_EQ(kept, "earlier record\n") << "the log file is appended to, never truncated";
}

TEST_F(ProcessTest, ExitInTheFileMenuEndsTheProcessWithStatusOne)
{
    AddIcon();
    Program program(dir);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(BothWindowsUp());

    // Keyboard route to File > Exit: F10 opens the first menu with nothing
    // selected; Up selects its last item, Exit.
    const unsigned long main = WindowId("Quillon");
    x.PressKey(main, "F10");
    // The open menu shows up as a viewable titled window that is neither of the program's two. Up
    // has to wait for it, as it selects Exit only once the menu is there.
    ASSERT_TRUE(WaitFor([&] {
        for (const XWindowInfo& w : x.TitledWindows())
            if (w.viewable && w.title != "Quillon" && w.title != "Quillon - Log")
                return true;
        return false;
    })) << "the File menu did not open";
    x.PressKey(0, "Up");
    x.PressKey(0, "Return");
    EXPECT_EQ(program.ExitStatus(), 1) << program.Err();
}

TEST_F(ProcessTest, MissingIconBoxComesBeforeEitherWindow)
{
    Program program(dir); // no icon in this directory
    ASSERT_TRUE(program.started());
    XWindowInfo box{};
    ASSERT_TRUE(WaitFor([&] {
        for (const XWindowInfo& w : x.TitledWindows())
            if (w.viewable && w.title != "Quillon" && w.title != "Quillon - Log") {
                // Kept for its id, since the box's title is not known to the test.
                box = w;
                return true;
            }
        return false;
    })) << "no message box";
    // The box is still open at this point, so these two checks show that the start waits for it;
    // closing it below lets both windows come.
    EXPECT_FALSE(Viewable("Quillon - Log"));
    EXPECT_FALSE(Viewable("Quillon"));

    x.RequestClose(box.id);
    ASSERT_TRUE(BothWindowsUp());
    x.RequestClose(WindowId("Quillon"));
    EXPECT_EQ(program.ExitStatus(), 1) << program.Err();
}

namespace {

// The names of the radio buttons the program with this process id has
// published on the accessibility bus (none before it has).
std::vector<std::string> RadioButtonNamesOf(int pid)
{
    std::vector<std::string> names;
    const Accessible app = ApplicationOf(pid);
    for (const Accessible& radio : FindAll(app.get(), [](AtspiAccessible* object) {
             return atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_RADIO_BUTTON;
         }))
        names.push_back(NameOf(radio.get()));
    return names;
}

// What a user works to connect in the client role.
struct ClientControls
{
    Accessible ip, port, role, connect;
    bool found() const { return ip && port && role && connect; }
};

// A control that is not on the bus yet leaves its member empty, so callers repeat the search until
// found() holds.
ClientControls FindClientControls(AtspiAccessible* app)
{
    return {FindNamed(app, ATSPI_ROLE_TEXT, "Client IP"), FindNamed(app, ATSPI_ROLE_TEXT, "Client Port"),
            FindNamed(app, ATSPI_ROLE_RADIO_BUTTON, "Client role"),
            FindNamed(app, ATSPI_ROLE_PUSH_BUTTON, "Listen/Connect")};
}

// Whether some text control of the program (the log window's among them)
// shows `words`.
bool ShowsText(AtspiAccessible* app, const std::string& words)
{
    // A match anywhere within a control's text is enough, so the words may stand among other log
    // lines.
    return !FindAll(app, [&](AtspiAccessible* object) {
                return atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_TEXT &&
                       TextOf(object).find(words) != std::string::npos;
            }).empty();
}

} // namespace

TEST_F(ProcessTest, ScreenReadersFindTheRoleButtonsByName)
{
    AddIcon();
    Program program(dir);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(BothWindowsUp());
    // atspi_init returns 0 the first time and 1 when it has already been initialised in this
    // process, as when an earlier test did so; both are fine.
    ASSERT_GE(atspi_init(), 0);
    std::vector<std::string> names;
    // Controls may appear on the bus one after another: with three names found the wait goes on.
    // Asking for at least five leaves a surplus button to the exact comparison below, which also
    // fixes the order.
    EXPECT_TRUE(WaitFor([&] { return (names = RadioButtonNamesOf(program.pid())).size() >= 5; }, 20))
        << "the program did not publish its controls on the accessibility bus";
    EXPECT_EQ(names, (std::vector<std::string>{"Server role", "Client role", "TCP", "UDP", "TLS"}));
}

TEST_F(ProcessTest, CloseBoxWithAClientConnectionOpenEndsWithStatusOne)
{
    Listener listener; // on 127.0.0.1
    ASSERT_TRUE(listener.ok());
    const std::string port = std::to_string(listener.port());
    AddIcon();
    Program program(dir);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(BothWindowsUp());
    ASSERT_GE(atspi_init(), 0);
    Accessible app;
    ClientControls controls;
    // Each try fetches the application anew, as it may not be registered yet at first. The last
    // `app` is kept to read the log window later.
    ASSERT_TRUE(WaitFor(
        [&] {
            app = ApplicationOf(program.pid());
            controls = FindClientControls(app.get());
            return controls.found();
        },
        20))
        << "the client role's controls are not on the accessibility bus";

    ASSERT_TRUE(SetText(controls.ip.get(), "127.0.0.1"));
    ASSERT_TRUE(SetText(controls.port.get(), port));
    ASSERT_TRUE(Activate(controls.role.get()));
    ASSERT_TRUE(WaitFor([&] { return HasState(controls.role.get(), ATSPI_STATE_CHECKED); }))
        << "the client role is not selected";
    // The address at start may be one of this machine's network addresses;
    // the test connects to nothing but loopback.
    ASSERT_EQ(TextOf(controls.ip.get()), "127.0.0.1") << "not connecting anywhere else";
    ASSERT_EQ(TextOf(controls.port.get()), port);
    ASSERT_TRUE(Activate(controls.connect.get()));

    // Declared outside the wait so that the accepted connection stays open until the test ends,
    // and so is open when the close box is used.
    Peer peer;
    ASSERT_TRUE(WaitFor([&] { return (peer = listener.TryAccept()).connected(); }, 20))
        << "the client role did not connect";
    // Waits until the program itself has reported the connection, so that the close request does
    // not overtake it. A failure here still lets the closing be tested.
    EXPECT_TRUE(WaitFor([&] { return ShowsText(app.get(), "Connection established"); }, 20))
        << "the log window does not show the connection";

    x.RequestClose(WindowId("Quillon"));
    EXPECT_EQ(program.ExitStatus(), 1) << program.Err();
}
