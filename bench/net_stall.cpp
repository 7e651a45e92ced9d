// Network stalls the window must not feel. Runs the real main window on
// loopback addresses and reports:
//
//   net_stall idle <secs>      CPU and wake-ups per second of the window left
//                              alone, then with a connected peer that does
//                              not read while megabytes wait for it (server
//                              role, then client role); target: the idle
//                              figures.
//   net_stall lookup <addr>    the longest stall of the event loop while the
//                              client role connects to <addr> and the server
//                              role listens on it and serves a client; run
//                              with the tests' look-up guard making reverse
//                              look-ups of <addr> take 3 s (net_stall.sh does);
//                              target: under 100 ms.
#include "BenchCommon.h"

#include <wx/evtloop.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Usage
{
    double cpuSeconds;
    long switches; // voluntary and involuntary: each is a wake-up or a preemption
};

Usage Now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

// The event loop as the program runs it: it sleeps until something is due.
void RunLoopFor(double seconds)
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        wxEventLoopBase::GetActive()->DispatchTimeout(1000);
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->ProcessIdle()) {
        }
    }
}

void Measure(const char* what, double seconds)
{
    const Usage before = Now();
    const auto start = Clock::now();
    RunLoopFor(seconds);
    const double elapsed = Seconds(start, Clock::now());
    const Usage after = Now();
    std::printf("state=%s seconds=%.1f cpu_percent=%.3f wakeups_per_second=%.1f\n", what, elapsed,
                100 * (after.cpuSeconds - before.cpuSeconds) / elapsed,
                (after.switches - before.switches) / elapsed);
    std::fflush(stdout);
}

int Listen(const char* address, int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address, &where.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, 4) != 0) {
        std::fprintf(stderr, "cannot listen on %s\n", address);
        std::_Exit(1);
    }
    socklen_t size = sizeof where;
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    port = ntohs(where.sin_port);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); // accepted while the window runs
    return fd;
}

// Waits for a connection on `listener` while the window runs.
int AcceptWhileRunning(int listener)
{
    for (int i = 0; i < 1000; ++i) {
        RunLoopOnce();
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK);
        if (fd >= 0)
            return fd;
    }
    std::fprintf(stderr, "the client role never connected\n");
    std::_Exit(1);
}

void StartClientRole(BenchWin* win, const char* address, int port)
{
    win->m_clientRadio->SetValue(true);
    win->m_clientIpText->SetValue(address);
    win->m_clientPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);
}

// Megabytes handed over that the peer never reads.
void Stall(BenchWin* win)
{
    win->m_writer.Send(win->GetSendSocket(), Payload(size_t{8} * 1000 * 1000));
    RunLoopFor(1);
}

int Idle(double seconds)
{
    BenchWin* win = BenchWin::Start();
    RunLoopFor(2);
    Measure("idle", seconds);

    const int port = FreePort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);
    const int client = ConnectToLoopback(port);
    while (!win->ServerHasClient())
        RunLoopOnce();
    Stall(win);
    std::printf("server_bytes_waiting=%zu\n", win->m_writer.Pending());
    Measure("server_role_peer_not_reading", seconds);
    close(client);
    RunLoopFor(1);
    win->Click(ID_BUTTON_DISCONNECT);

    int serverPort = 0;
    const int listener = Listen("127.0.0.1", serverPort);
    StartClientRole(win, "127.0.0.1", serverPort);
    const int server = AcceptWhileRunning(listener);
    RunLoopFor(1);
    Stall(win);
    std::printf("client_bytes_waiting=%zu\n", win->m_writer.Pending());
    Measure("client_role_peer_not_reading", seconds);
    close(server);
    close(listener);
    return 0;
}

int Lookup(const char* address)
{
    BenchWin* win = BenchWin::Start();
    RunLoopFor(1);
    StallProbe probe;
    int port = 0;
    const int listener = Listen(address, port);
    const auto start = Clock::now();
    StartClientRole(win, address, port);
    const int server = AcceptWhileRunning(listener);
    RunLoopFor(1.5);
    const double connectMs = Seconds(start, Clock::now()) * 1000;
    std::printf("role=client address=%s connected_within_ms=%.0f longest_stall_ms=%.1f target_ms=100\n",
                address, connectMs, probe.LongestMs());
    close(server);
    close(listener);
    return probe.LongestMs() < 100 ? 0 : 1;
}

int Main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "idle" && argc > 2)
        return Idle(std::strtod(argv[2], nullptr));
    if (mode == "lookup" && argc > 2)
        return Lookup(argv[2]);
    std::fprintf(stderr, "usage: %s idle <seconds> | lookup <address>\n", argv[0]);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
