// Receive-flood benchmark. Runs the real main window in the server role
// (or the client role) while a local sender pushes data as fast as Quillon
// takes it, and reports throughput, tick gaps, losslessness and peak memory.
// "bare" mode measures the toolkit's log window alone appending the same
// lines, the ceiling for any program that logs every block.
//
//   receive_flood quillon <MB>    server role, a local client sends <MB>
//   receive_flood bare <MB>       wxLogWindow alone, same lines
//   receive_flood client <secs>   client role, a local server sends for <secs>
#include "BenchCommon.h"
#include "timer/MyTimer.h"

#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct TickGaps
{
    Clock::time_point last{};
    double longest = 0;
    long ticks = 0;
    void OnTick(wxEvent& event)
    {
        const auto now = Clock::now();
        if (ticks++ > 0)
            longest = std::max(longest, Seconds(last, now));
        last = now;
        event.Skip(); // the window's own tick handler runs as usual
    }
};

size_t RecordedBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t total = 0;
    while (std::getline(in, line)) {
        const size_t at = line.find(" ; ");
        if (at != std::string::npos)
            total += line.size() - at - 3;
    }
    return total;
}

bool RecordsMatch(const std::string& path, const std::string& block, size_t total)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t offset = 0;
    while (std::getline(in, line)) {
        const size_t at = line.find(" ; ");
        for (size_t i = at + 3; i < line.size(); ++i, ++offset)
            if (line[i] != block[offset % block.size()])
                return false;
    }
    return offset == total;
}

int FloodServer(size_t megabytes)
{
    BenchWin* win = BenchWin::Start();
    TickGaps gaps;
    win->Bind(wxEVT_MESSAGE, &TickGaps::OnTick, &gaps);
    const int port = FreePort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);

    const size_t total = megabytes * 1000 * 1000;
    const std::string block = Payload(1 << 16);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        const int fd = ConnectToLoopback(port);
        size_t done = 0;
        while (done < total) {
            const size_t offset = done % block.size();
            const size_t chunk = std::min(total - done, block.size() - offset);
            const ssize_t n = send(fd, block.data() + offset, chunk, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        sent = true;
        close(fd);
    });

    while (!win->m_serverHasClient)
        RunLoopOnce();
    gaps.longest = 0;
    const auto start = Clock::now();
    // The sender closes when done; the window then logs the loss.
    const std::string logFile = "log_messages.txt";
    while (!(sent && !win->m_serverHasClient))
        RunLoopOnce();
    const auto end = Clock::now();
    sender.join();
    const double secs = Seconds(start, end);
    const size_t recorded = RecordedBytes(logFile);
    std::printf("mode=quillon MB=%zu seconds=%.2f MBps=%.2f recorded=%zu lossless=%s "
                "longest_tick_gap_ms=%.0f ticks=%ld peak_rss_MB=%.1f\n",
                megabytes, secs, total / 1e6 / secs, recorded,
                recorded == total && RecordsMatch(logFile, block, total) ? "yes" : "NO", gaps.longest * 1000,
                gaps.ticks, PeakMemoryMb());
    return recorded == total ? 0 : 1;
}

int FloodBare(size_t megabytes)
{
    auto* parent = new wxFrame(nullptr, wxID_ANY, "bare");
    auto* log = new wxLogWindow(parent, "bare log window", true, false);
    const std::string block = Payload(2048);
    const wxString line = "<< " + wxString::FromUTF8(block.data(), block.size());
    const size_t lines = megabytes * 1000 * 1000 / block.size();
    const auto start = Clock::now();
    for (size_t i = 0; i < lines; ++i) {
        wxLogMessage("%s", line);
        if (i % 64 == 0)
            RunLoopOnce(); // let the window draw, as it does between socket events
    }
    const double secs = Seconds(start, Clock::now());
    std::printf("mode=bare MB=%zu seconds=%.2f MBps=%.2f peak_rss_MB=%.1f\n", megabytes, secs,
                lines * block.size() / 1e6 / secs, PeakMemoryMb());
    (void)log;
    return 0;
}

int FloodClient(int seconds)
{
    BenchWin* win = BenchWin::Start();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Should binding fail, listen binds the socket to a free port itself.
    (void)bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    win->m_clientRadio->SetValue(true);
    win->m_clientIpText->SetValue("127.0.0.1");
    win->m_clientPortText->SetValue(wxString::Format("%d", ntohs(a.sin_port)));
    win->Click(ID_BUTTON_CONNECT);

    std::atomic<bool> stop{false};
    std::thread server([&] {
        const int fd = accept(listener, nullptr, nullptr);
        const std::string block = Payload(1 << 16);
        while (!stop)
            send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
    });
    while (win->m_rcvQueue.empty())
        RunLoopOnce();
    const auto start = Clock::now();
    size_t before = 0;
    for (const std::string& b : win->m_rcvQueue)
        before += b.size();
    while (Seconds(start, Clock::now()) < seconds)
        RunLoopOnce();
    size_t after = 0;
    for (const std::string& b : win->m_rcvQueue)
        after += b.size();
    stop = true;
    server.join();
    const double secs = Seconds(start, Clock::now());
    std::printf("mode=client seconds=%.1f bytes_per_second=%.0f design_cap=%d reads=%zu\n", secs,
                (after - before) / secs, 10 * 2047, win->m_rcvQueue.size());
    return 0;
}

int Main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s quillon|bare <MB> | client <seconds>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const long amount = std::strtol(argv[2], nullptr, 10);
    if (mode == "quillon")
        return FloodServer(static_cast<size_t>(amount));
    if (mode == "bare")
        return FloodBare(static_cast<size_t>(amount));
    if (mode == "client")
        return FloodClient(static_cast<int>(amount));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
