/*
 * Runs a benchmark's body inside a started wxWidgets and supplies what it drives and measures.
 * RunBenchmark moves into a temporary directory, starts the toolkit, activates an event loop
 * without running it, and ends the process after the body. The body therefore has to call
 * RunLoopOnce for the window to make progress. BenchWin works the real window through its controls
 * and events, while the free functions read clocks and memory and make payloads, rules and
 * loopback sockets.
 */
#include "BenchCommon.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double WaitingForProcessorSeconds()
{
    // Time on the processor, time waiting on a run queue, time slices; in ns.
    std::ifstream stat("/proc/thread-self/schedstat");
    // Both start at 0, so a system without this file yields a wait of 0.
    unsigned long long running = 0, waiting = 0;
    stat >> running >> waiting;
    return static_cast<double>(waiting) / 1e9;
}

namespace {

double StatusMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The field must start the line. strtol skips the blanks after it and stops at the unit; the
    // kernel counts in kB, so 204800 becomes 200 MB. Without such a line the result is -1.
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10) / 1024.0;
    return -1;
}

} // namespace

double PeakMemoryMb()
{
    return StatusMb("VmHWM:");
}

double MemoryMb()
{
    return StatusMb("VmRSS:");
}

std::string Payload(size_t size)
{
    std::string data(size, 'x');
    // The remainder is 0 to 89, giving bytes 33 ('!') to 122 ('z'), so no line feed can occur.
    // Index 0 gives '!', index 1 '@' (33 + 31). The i / 997 term shifts the 90-byte cycle by one
    // every 997 bytes.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('!' + (i * 31 + i / 997) % 90);
    return data;
}

std::string FloodRules(size_t count, bool framed)
{
    // The fixed seed makes the rules the same on each run, so that results can be compared.
    std::mt19937 random(1);
    std::string rules = "// " + std::to_string(count) + " rules that the flood never matches\n";
    for (size_t r = 0; r < count; ++r) {
        std::vector<std::string> tokens{framed ? "0x02" : std::to_string('!' + random() % 90)};
        for (int i = 0; i < 11; ++i)
            tokens.push_back(std::to_string('!' + random() % 90));
        // Picks positions 1 to 11, so the first byte always stays fixed. Draws may coincide, which
        // leaves fewer than three wildcards.
        for (int i = 0; i < 3; ++i)
            tokens[1 + random() % 11] = "??";
        rules += "when:";
        for (const std::string& token : tokens)
            rules += " " + token;
        rules += "\nsend: 0x06\n";
    }
    return rules;
}

int FreePort()
{
    // The port is left 0, so bind picks a free one and getsockname reads it back. The socket is
    // closed before returning, so nothing reserves the port for the caller.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Should binding fail, the port read back is 0, and connecting to it
    // then fails and says so.
    (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

int ListenOnLoopback(int& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Should binding fail, listen binds the socket to a free port itself.
    (void)bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    // The caller owns the descriptor and has to close it.
    return listener;
}

int ConnectToLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect to the server role");
        std::_Exit(1);
    }
    return fd;
}

void RunLoopOnce()
{
    // Waits at most 5 ms for an event, so callers that poll in a loop neither spin nor hang. An
    // event loop must be active, as it is within RunBenchmark's body.
    wxEventLoopBase::GetActive()->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->ProcessIdle()) {
    }
}

BenchWin* BenchWin::Start()
{
    auto* win = new BenchWin;
    win->Show(true);
    win->Initialize();
    win->LoadDemoImages();
    return win;
}

void BenchWin::LoadRules(const std::string& rules)
{
    const char path[] = "bench-rules.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded. The relative path puts it in the benchmark's temporary directory.
    std::ofstream(path, std::ios::binary) << rules;
    LoadReplyRulesFile(path);
    while (m_listing.Busy())
        RunLoopOnce();
}

void BenchWin::ConnectAsClient(int port)
{
    m_clientRadio->SetValue(true);
    m_clientIpText->SetValue("127.0.0.1");
    m_clientPortText->SetValue(wxString::Format("%d", port));
    Click(ID_BUTTON_CONNECT);
}

void BenchWin::Click(int id)
{
    // ProcessEvent calls the handler directly, so it has finished when Click returns.
    wxCommandEvent click(wxEVT_BUTTON, id);
    GetEventHandler()->ProcessEvent(click);
}

void BenchWin::Choose(int id)
{
    wxMenuItem* item = GetMenuBar()->FindItem(id);
    // A real click changes the item's state before its event is sent; an event made by hand does
    // not, so it is done here.
    if (item && item->IsCheckable())
        item->Check(true);
    wxCommandEvent choice(wxEVT_MENU, id);
    choice.SetInt(1);
    GetEventHandler()->ProcessEvent(choice);
}

int RunBenchmark(int argc, char** argv, int (*body)(int, char**))
{
    char pattern[] = "/tmp/quillon-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    fs::current_path(dir);
    const fs::path icon = fs::path(QUILLON_SOURCE_DIR) / "resources" / "Quillon.ico";
    fs::copy_file(icon, dir / "Quillon.ico");

    // The toolkit is shown only the program name; the benchmark's own arguments go to the body
    // alone.
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit())
        return 2;
    // SetActiveTarget hands back the previous log target, which has to be deleted here.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);

    const int result = body(argc, argv);
    std::fflush(stdout);
    // What the accessibility bridge still has queued for the bus leaves
    // before the end, so that a listener is told everything.
    const auto end = Clock::now();
    while (Seconds(end, Clock::now()) < 0.3)
        RunLoopOnce();
    fs::current_path("/");
    fs::remove_all(dir);
    // _exit neither flushes stdio nor runs destructors, which is why the output is flushed and the
    // directory removed explicitly beforehand.
    _exit(result); // like the program itself, end without tearing the windows down
}
