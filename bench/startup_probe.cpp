// Start-up and idle probe: starts a program and measures, from outside and
// with Xlib only, how long it takes until its top-level windows are mapped;
// then, if asked, its resident memory and its CPU use while it sits idle.
// Nothing is linked into the measured program, so what is timed is what a
// user would see: process start, toolkit start-up and the first map.
//
//   quillon_bench_startup [options] -- PROGRAM [ARGS...]
//     --dir DIR           working directory for the program (default: current)
//     --title TITLE       a window title to wait for; repeat for several
//                         (default: "Quillon" and "Quillon - Log")
//     --timeout SECONDS   give up waiting for the windows (default: 30)
//     --memory            after start-up, measure resident memory
//     --idle SECONDS      after start-up, measure memory and CPU over this long
//     --settle SECONDS    wait this long after start-up before measuring (default: 2)
//     --output FILE       where the program's stdout and stderr go (default: /dev/null)
//
// Output is one "key value" pair a line, for the script to read.
//
// GTK 3 chooses its X visuals once per X server: the first GTK program
// initialises OpenGL to do so (under Xvfb that loads Mesa's software
// renderer and LLVM) and leaves the choice on the root window in the
// GDK_VISUALS property for every later one. The first start-up on a server
// is therefore slower and larger; "gdk_visuals_cached" tells which case a
// run was.
// Under Xvfb no window manager runs, so top-level windows stay children of
// the root window and their MapNotify reaches a root SubstructureNotify
// listener directly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// steady_clock is CLOCK_MONOTONIC on Linux: immune to clock adjustments
// while a run is being timed.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Windows come and go while the probe asks about them; a request about a
// window that has just been destroyed fails with BadWindow, which only means
// "forget it". The default handler would end the probe instead.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

struct Options
{
    std::string dir;
    std::vector<std::string> titles;
    double timeout = 30;
    bool memory = false;
    double idle = 0;
    double settle = 2;
    std::string output = "/dev/null";
    std::vector<char*> argv;
};

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "%s\nusage: quillon_bench_startup [--dir DIR] [--title TITLE]... [--timeout S]\n"
                 "       [--memory] [--idle S] [--settle S] [--output FILE] -- PROGRAM [ARGS...]\n",
                 why);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    int i = 1;
    auto value = [&](const char* name) -> const char* {
        if (i + 1 >= argc)
            Usage((std::string(name) + " needs a value").c_str());
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--dir")
            options.dir = value("--dir");
        else if (arg == "--title")
            options.titles.emplace_back(value("--title"));
        else if (arg == "--timeout")
            options.timeout = std::atof(value("--timeout"));
        else if (arg == "--memory")
            options.memory = true;
        else if (arg == "--idle")
            options.idle = std::atof(value("--idle"));
        else if (arg == "--settle")
            options.settle = std::atof(value("--settle"));
        else if (arg == "--output")
            options.output = value("--output");
        else
            Usage(("unknown option " + arg).c_str());
    }
    for (; i < argc; ++i)
        options.argv.push_back(argv[i]);
    options.argv.push_back(nullptr);
    if (options.argv.size() < 2)
        Usage("no program given");
    if (options.titles.empty())
        options.titles = {"Quillon", "Quillon - Log"};
    return options;
}

class TitleReader
{
public:
    explicit TitleReader(Display* display)
        : m_display(display),
          m_netWmName(XInternAtom(display, "_NET_WM_NAME", False)),
          m_netWmPid(XInternAtom(display, "_NET_WM_PID", False)),
          m_utf8(XInternAtom(display, "UTF8_STRING", False))
    {}

    Atom NetWmName() const { return m_netWmName; }

    // WM_NAME may be STRING or COMPOUND_TEXT; Xlib converts either.
    std::string WmName(Window window) const
    {
        XTextProperty property{};
        std::string name;
        if (XGetTextProperty(m_display, window, &property, XA_WM_NAME) && property.value) {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(m_display, &property, &list, &count) >= Success && list) {
                if (count > 0 && list[0])
                    name = list[0];
                XFreeStringList(list);
            }
            XFree(property.value);
        }
        return name;
    }

    std::string NetWmNameOf(Window window) const
    {
        std::string name;
        unsigned char* data = nullptr;
        if (GetProperty(window, m_netWmName, m_utf8, 8, &data) > 0)
            name = reinterpret_cast<const char*>(data);
        if (data)
            XFree(data);
        return name;
    }

    // The toolkit stamps its windows with the owner's pid; a window from
    // some other process (an earlier run still going away) must not count.
    long Pid(Window window) const
    {
        long pid = -1;
        unsigned char* data = nullptr;
        if (GetProperty(window, m_netWmPid, XA_CARDINAL, 32, &data) > 0)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

private:
    unsigned long GetProperty(Window window, Atom property, Atom type, int format, unsigned char** data) const
    {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        *data = nullptr;
        if (XGetWindowProperty(m_display, window, property, 0, 1024, False, type, &actualType, &actualFormat,
                               &items, &after, data) != Success)
            return 0;
        if (actualType != type || actualFormat != format)
            return 0;
        return items;
    }

    Display* m_display;
    Atom m_netWmName;
    Atom m_netWmPid;
    Atom m_utf8;
};

bool HasRootProperty(Display* display, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return false;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 0, False,
                                          AnyPropertyType, &actualType, &actualFormat, &items, &after, &data);
    if (data)
        XFree(data);
    return status == Success && actualType != None;
}

struct Tracked
{
    bool mapped = false;
};

// Waits until a mapped window carries each title. Returns the elapsed
// seconds since start, or a negative number on timeout or early exit.
double WaitForWindows(Display* display, const Options& options, pid_t child, double start)
{
    const Window root = DefaultRootWindow(display);
    TitleReader titles(display);
    std::map<Window, Tracked> windows;
    std::vector<double> foundAt(options.titles.size(), -1);
    size_t found = 0;

    auto check = [&](Window window) {
        auto it = windows.find(window);
        if (it == windows.end() || !it->second.mapped)
            return;
        const long pid = titles.Pid(window);
        if (pid > 0 && pid != child)
            return;
        const std::string wmName = titles.WmName(window);
        const std::string netName = titles.NetWmNameOf(window);
        for (size_t t = 0; t < options.titles.size(); ++t) {
            if (foundAt[t] >= 0)
                continue;
            if (wmName == options.titles[t] || netName == options.titles[t]) {
                foundAt[t] = Now() - start;
                ++found;
                std::printf("window_ms %.1f %s\n", foundAt[t] * 1e3, options.titles[t].c_str());
            }
        }
    };

    const int fd = ConnectionNumber(display);
    while (found < options.titles.size()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case CreateNotify:
                if (event.xcreatewindow.parent == root) {
                    const Window w = event.xcreatewindow.window;
                    windows[w] = Tracked{};
                    // The title may be set before or after the map; property
                    // changes from here on are seen, earlier ones are read at
                    // the map.
                    XSelectInput(display, w, PropertyChangeMask);
                }
                break;
            case DestroyNotify:
                windows.erase(event.xdestroywindow.window);
                break;
            case MapNotify:
                if (event.xmap.event == root) {
                    auto it = windows.find(event.xmap.window);
                    if (it != windows.end()) {
                        it->second.mapped = true;
                        check(event.xmap.window);
                    }
                }
                break;
            case UnmapNotify:
                if (event.xunmap.event == root) {
                    auto it = windows.find(event.xunmap.window);
                    if (it != windows.end())
                        it->second.mapped = false;
                }
                break;
            case PropertyNotify:
                if (event.xproperty.atom == XA_WM_NAME || event.xproperty.atom == titles.NetWmName())
                    check(event.xproperty.window);
                break;
            default:
                break;
            }
            if (found == options.titles.size())
                break;
        }
        if (found == options.titles.size())
            break;

        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            if (WIFEXITED(status))
                std::fprintf(stderr, "the program exited with status %d before its windows were mapped\n",
                             WEXITSTATUS(status));
            else
                std::fprintf(stderr, "the program ended by signal %d before its windows were mapped\n",
                             WTERMSIG(status));
            return -1;
        }
        const double left = options.timeout - (Now() - start);
        if (left <= 0) {
            for (size_t t = 0; t < options.titles.size(); ++t)
                if (foundAt[t] < 0)
                    std::fprintf(stderr, "no mapped window titled \"%s\" after %.0f s\n",
                                 options.titles[t].c_str(), options.timeout);
            return -1;
        }
        pollfd pfd{fd, POLLIN, 0};
        // Short waits so an early exit of the program is noticed promptly.
        poll(&pfd, 1, static_cast<int>(std::min(left, 0.05) * 1000) + 1);
    }
    // From here on the probe should cost the program and the server nothing.
    for (const auto& entry : windows)
        XSelectInput(display, entry.first, NoEventMask);
    XSelectInput(display, root, NoEventMask);
    XFlush(display);

    double last = 0;
    for (double t : foundAt)
        last = std::max(last, t);
    return last;
}

// "Name:   value kB" lines, as /proc/<pid>/status and smaps_rollup have.
std::map<std::string, long> ReadKb(const std::string& path)
{
    std::map<std::string, long> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream rest(line.substr(colon + 1));
        long value = 0;
        if (rest >> value)
            values[line.substr(0, colon)] = value;
    }
    return values;
}

std::map<std::string, long> ReadStatusKb(pid_t pid)
{
    return ReadKb("/proc/" + std::to_string(pid) + "/status");
}

// utime + stime of the whole process (all threads), in clock ticks.
bool ReadCpuTicks(pid_t pid, unsigned long long* ticks)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name is in parentheses and may hold spaces; fields after
    // it are counted from the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3..13 come first; utime is field 14, stime field 15.
    for (int n = 3; n <= 15; ++n) {
        if (!(fields >> field))
            return false;
        if (n == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (n == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    *ticks = utime + stime;
    return true;
}

void MeasureMemory(pid_t child, const Options& options)
{
    SleepSeconds(options.settle);
    auto status = ReadStatusKb(child);
    std::printf("rss_kb %ld\n", status["VmRSS"]);
    std::printf("rss_anon_kb %ld\n", status["RssAnon"]);
    std::printf("rss_file_kb %ld\n", status["RssFile"]);
    std::printf("rss_shmem_kb %ld\n", status["RssShmem"]);
    // The proportional share: library pages shared with other processes
    // count in part, which is closer to what one more process costs.
    std::printf("pss_kb %ld\n", ReadKb("/proc/" + std::to_string(child) + "/smaps_rollup")["Pss"]);
    std::printf("threads %ld\n", status["Threads"]);
    std::fflush(stdout);
}

// Context switches of each thread of the process, by thread.
std::map<std::string, long> ThreadSwitches(pid_t pid)
{
    std::map<std::string, long> switches;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return switches;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        auto status = ReadKb(tasks + "/" + entry->d_name + "/status");
        switches[entry->d_name] = status["voluntary_ctxt_switches"] + status["nonvoluntary_ctxt_switches"];
    }
    closedir(dir);
    return switches;
}

// The switches between two readings, of the threads alive at both (a
// thread that ended took its count with it).
long SwitchesBetween(const std::map<std::string, long>& before, const std::map<std::string, long>& after)
{
    long switches = 0;
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        if (earlier != before.end())
            switches += count - earlier->second;
    }
    return switches;
}

void MeasureIdle(pid_t child, const Options& options)
{
    auto status = ReadStatusKb(child);
    const auto threadsBefore = ThreadSwitches(child);

    unsigned long long before = 0;
    unsigned long long after = 0;
    const long switchesBefore = status["voluntary_ctxt_switches"] + status["nonvoluntary_ctxt_switches"];
    const double from = Now();
    if (!ReadCpuTicks(child, &before)) {
        std::fprintf(stderr, "cannot read /proc/%d/stat\n", static_cast<int>(child));
        return;
    }
    SleepSeconds(options.idle);
    if (!ReadCpuTicks(child, &after)) {
        std::fprintf(stderr, "the program ended during the idle measurement\n");
        return;
    }
    const double wall = Now() - from;
    status = ReadStatusKb(child);
    const long switchesAfter = status["voluntary_ctxt_switches"] + status["nonvoluntary_ctxt_switches"];
    const auto threadsAfter = ThreadSwitches(child);
    const double cpuSeconds = static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("idle_seconds %.1f\n", wall);
    std::printf("cpu_seconds %.3f\n", cpuSeconds);
    std::printf("cpu_percent %.3f\n", cpuSeconds / wall * 100.0);
    // The main thread's switches: about how often the program wakes up.
    std::printf("wakeups_per_second %.1f\n", static_cast<double>(switchesAfter - switchesBefore) / wall);
    // Every thread's, the toolkit's helper threads included.
    std::printf("wakeups_all_threads_per_second %.1f\n",
                static_cast<double>(SwitchesBetween(threadsBefore, threadsAfter)) / wall);
    std::printf("rss_end_kb %ld\n", status["VmRSS"]);
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    const double until = Now() + 3;
    while (Now() < until) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        SleepSeconds(0.01);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display (DISPLAY=%s)\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    std::printf("gdk_visuals_cached %d\n", HasRootProperty(display, "GDK_VISUALS") ? 1 : 0);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The selection must be in force before the program can create anything.
    XSync(display, False);

    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
            std::perror("chdir");
            _exit(127);
        }
        const int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        // The probe's X connection is not the program's business.
        close(ConnectionNumber(display));
        execvp(options.argv[0], options.argv.data());
        std::perror("execvp");
        _exit(127);
    }

    const double elapsed = WaitForWindows(display, options, child, start);
    if (elapsed < 0) {
        Stop(child);
        XCloseDisplay(display);
        return 1;
    }
    std::printf("startup_ms %.1f\n", elapsed * 1e3);
    std::fflush(stdout);

    if (options.memory || options.idle > 0)
        MeasureMemory(child, options);
    if (options.idle > 0)
        MeasureIdle(child, options);

    Stop(child);
    XCloseDisplay(display);
    return 0;
}
