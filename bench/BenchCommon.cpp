#include "BenchCommon.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

namespace {

double StatusMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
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
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('!' + (i * 31 + i / 997) % 90);
    return data;
}

int FreePort()
{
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

void BenchWin::Click(int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    GetEventHandler()->ProcessEvent(click);
}

void BenchWin::Choose(int id)
{
    wxMenuItem* item = GetMenuBar()->FindItem(id);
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

    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit())
        return 2;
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
    _exit(result); // like the program itself, end without tearing the windows down
}
