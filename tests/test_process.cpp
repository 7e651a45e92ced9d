// The real program, started as a separate process on the test's display.
#include "XWindows.h"

#include <atspi/atspi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` every few milliseconds until it holds or `seconds` pass.
bool WaitFor(const std::function<bool()>& done, double seconds = 10)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class Program
{
public:
    explicit Program(const std::string& workDir)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        char* argv[] = {const_cast<char*>(QUILLON_BINARY), nullptr};
        if (posix_spawn(&m_pid, QUILLON_BINARY, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }

    // Waits for the process to end; its exit status, or -1.
    int ExitStatus(double seconds = 10)
    {
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, seconds);
        if (!ended)
            return -1;
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
};

class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no display";
        std::string pattern = (fs::temp_directory_path() / "quillon-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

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
    unsigned long WindowId(const std::string& title)
    {
        XWindowInfo info;
        return x.FindViewable(title, info) ? info.id : 0;
    }
    bool BothWindowsUp()
    {
        return WaitFor([&] { return Viewable("Quillon - Log") && Viewable("Quillon"); });
    }

    XDisplay x;
    std::string dir;
};

} // namespace

TEST_F(ProcessTest, CloseBoxEndsTheProcessWithStatusOneKeepingTheLogFile)
{
    AddIcon();
    std::ofstream(dir + "/log_messages.txt") << "earlier record\n";
    Program program(dir);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(BothWindowsUp());

    x.RequestClose(WindowId("Quillon"));
    EXPECT_EQ(program.ExitStatus(), 1);
    std::ifstream in(dir + "/log_messages.txt");
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    ASSERT_TRUE(WaitFor([&] {
        for (const XWindowInfo& w : x.TitledWindows())
            if (w.viewable && w.title != "Quillon" && w.title != "Quillon - Log")
                return true;
        return false;
    })) << "the File menu did not open";
    x.PressKey(0, "Up");
    x.PressKey(0, "Return");
    EXPECT_EQ(program.ExitStatus(), 1);
}

TEST_F(ProcessTest, MissingIconBoxComesBeforeEitherWindow)
{
    Program program(dir); // no icon in this directory
    ASSERT_TRUE(program.started());
    XWindowInfo box{};
    ASSERT_TRUE(WaitFor([&] {
        for (const XWindowInfo& w : x.TitledWindows())
            if (w.viewable && w.title != "Quillon" && w.title != "Quillon - Log") {
                box = w;
                return true;
            }
        return false;
    })) << "no message box";
    EXPECT_FALSE(Viewable("Quillon - Log"));
    EXPECT_FALSE(Viewable("Quillon"));

    x.RequestClose(box.id);
    ASSERT_TRUE(BothWindowsUp());
    x.RequestClose(WindowId("Quillon"));
    EXPECT_EQ(program.ExitStatus(), 1);
}

namespace {

// The names of the radio buttons in the accessibility tree of the program
// with this process id, once it has published them (empty if it never does).
std::vector<std::string> RadioButtonNames(AtspiAccessible* node, int depth = 0)
{
    std::vector<std::string> names;
    if (!node || depth > 40)
        return names;
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_RADIO_BUTTON) {
        gchar* name = atspi_accessible_get_name(node, nullptr);
        names.emplace_back(name ? name : "");
        g_free(name);
    }
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        const std::vector<std::string> below = RadioButtonNames(child, depth + 1);
        names.insert(names.end(), below.begin(), below.end());
        if (child)
            g_object_unref(child);
    }
    return names;
}

std::vector<std::string> RadioButtonNamesOf(int pid)
{
    std::vector<std::string> names;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && names.empty(); ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid)
            names = RadioButtonNames(app);
        if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return names;
}

} // namespace

TEST_F(ProcessTest, ScreenReadersFindTheRoleButtonsByName)
{
    AddIcon();
    Program program(dir);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(BothWindowsUp());
    ASSERT_EQ(atspi_init() >= 0, true);
    std::vector<std::string> names;
    EXPECT_TRUE(WaitFor([&] { return (names = RadioButtonNamesOf(program.pid())).size() >= 2; }, 20))
        << "the program did not publish its controls on the accessibility bus";
    EXPECT_EQ(names, (std::vector<std::string>{"Server role", "Client role"}));
}
