// Receive-flood benchmark. Runs the real main window in the server role
// (or the client role) while a local peer pushes data as fast as Quillon
// takes it, and reports throughput, the longest tick gap, the longest stall
// of the event loop, losslessness and peak memory. "bare" mode measures the
// toolkit's log window alone appending the same lines, the ceiling for any
// program that logs every block.
//
//   receive_flood quillon <MB> [hex]    server role, a local client sends <MB>
//   receive_flood bare <MB> [hex]       wxLogWindow alone, same lines
//   receive_flood bare-turning <MB> [hex]  the same, the event loop turning
//                                        after every line, as it does for
//                                        every read in Quillon
//   receive_flood client <secs> [hex]   client role, a local server sends for <secs>
//
// With "hex", the data is shown in the hex view (View > Show data as hex):
// three characters in the log window for every byte received.
// Exits non-zero when a byte was lost or reordered.
#include "BenchCommon.h"
#include "formats/HexText.h"
#include "timer/MyTimer.h"

#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

const char* ViewName(bool hex)
{
    return hex ? "hex" : "text";
}

int FloodServer(size_t megabytes, bool hex)
{
    BenchWin* win = BenchWin::Start();
    if (hex)
        win->Choose(ID_MENU_SHOW_HEX);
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
    StallProbe stalls;
    const auto start = Clock::now();
    // The sender closes when done; the window then logs the loss.
    const std::string logFile = "log_messages.txt";
    while (!(sent && !win->m_serverHasClient))
        RunLoopOnce();
    const auto end = Clock::now();
    sender.join();
    const double secs = Seconds(start, end);
    const double stall = stalls.LongestMs();
    const size_t recorded = RecordedBytes(logFile);
    const bool lossless = recorded == total && RecordsMatch(logFile, block, total);
    std::printf("mode=quillon view=%s MB=%zu seconds=%.2f MBps=%.2f recorded=%zu lossless=%s "
                "longest_tick_gap_ms=%.0f longest_stall_ms=%.0f ticks=%ld peak_rss_MB=%.1f\n",
                ViewName(hex), megabytes, secs, total / 1e6 / secs, recorded, lossless ? "yes" : "NO",
                gaps.longest * 1000, stall, gaps.ticks, PeakMemoryMb());
    return lossless ? 0 : 1;
}

// `linesPerTurn` lines are appended between two turns of the event loop:
// 64 for the ceiling; 1 as a program that reads a socket turns it, which
// is also how often an accessibility client that asks questions is
// answered (at 64, hardly at all while the lines come).
int FloodBare(size_t megabytes, bool hex, size_t linesPerTurn)
{
    auto* parent = new wxFrame(nullptr, wxID_ANY, "bare");
    auto* log = new wxLogWindow(parent, "bare log window", true, false);
    const std::string block = Payload(2048);
    const std::string shown = hex ? HexText(block) : block;
    const wxString line = "<< " + wxString::FromUTF8(shown.data(), shown.size());
    const size_t lines = megabytes * 1000 * 1000 / block.size();
    const auto start = Clock::now();
    for (size_t i = 0; i < lines; ++i) {
        wxLogMessage("%s", line);
        if (i % linesPerTurn == 0)
            RunLoopOnce(); // let the window draw, as it does between socket events
    }
    const double secs = Seconds(start, Clock::now());
    std::printf("mode=%s view=%s MB=%zu seconds=%.2f MBps=%.2f peak_rss_MB=%.1f\n",
                linesPerTurn == 1 ? "bare-turning" : "bare", ViewName(hex), megabytes, secs,
                lines * block.size() / 1e6 / secs, PeakMemoryMb());
    (void)log;
    return 0;
}

// The peer sends the same repeating block for the given time, each send
// waiting for room, so the rate is what the client role takes in; then it
// waits, connected, until every byte has been queued.
int FloodClient(int seconds, bool hex)
{
    BenchWin* win = BenchWin::Start();
    if (hex)
        win->Choose(ID_MENU_SHOW_HEX);
    TickGaps gaps;
    win->Bind(wxEVT_MESSAGE, &TickGaps::OnTick, &gaps);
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

    const std::string block = Payload(1 << 16);
    std::atomic<bool> accepted{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> release{false};
    std::atomic<size_t> sentTotal{0};
    Clock::time_point acceptedAt{};
    std::thread server([&] {
        const int fd = accept(listener, nullptr, nullptr);
        acceptedAt = Clock::now();
        accepted = true;
        // A window that stopped reading altogether must not hold the sender for ever.
        timeval limit{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const auto until = acceptedAt + std::chrono::seconds(seconds);
        size_t sent = 0;
        while (Clock::now() < until) {
            const size_t offset = sent % block.size();
            const ssize_t put = send(fd, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
            if (put > 0)
                sent += static_cast<size_t>(put);
            else if (errno != EAGAIN && errno != EINTR)
                break;
        }
        sentTotal = sent;
        finished = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(fd);
    });

    while (!accepted)
        RunLoopOnce();
    gaps.longest = 0;
    StallProbe stalls;
    // Blocks are checked as they arrive, against the block the peer repeats.
    size_t checked = 0;
    size_t queued = 0;
    bool inOrder = true;
    auto progress = Clock::now();
    Clock::time_point end{};
    for (;;) {
        RunLoopOnce();
        const MessageQueue& got = win->m_rcvQueue;
        for (; checked < got.size(); ++checked) {
            const std::string& b = got[checked];
            for (size_t i = 0; i < b.size() && inOrder; ++i)
                inOrder = b[i] == block[(queued + i) % block.size()];
            queued += b.size();
            progress = Clock::now();
        }
        if (finished && queued >= sentTotal) {
            end = Clock::now();
            break;
        }
        if (Seconds(progress, Clock::now()) > 10) {
            end = progress;
            std::fprintf(stderr, "client: nothing new for 10 s, %zu of %zu bytes queued\n", queued,
                         sentTotal.load());
            break;
        }
    }
    const double stall = stalls.LongestMs();
    release = true;
    server.join();
    close(listener);
    const double secs = Seconds(acceptedAt, end);
    const bool lossless = inOrder && queued == sentTotal;
    std::printf("mode=client view=%s seconds=%.1f MB=%.1f MBps=%.2f target_MBps=1 reads=%zu lossless=%s "
                "longest_tick_gap_ms=%.0f longest_stall_ms=%.0f peak_rss_MB=%.1f\n",
                ViewName(hex), secs, sentTotal / 1e6, sentTotal / 1e6 / secs, win->m_rcvQueue.size(),
                lossless ? "yes" : "NO", gaps.longest * 1000, stall, PeakMemoryMb());
    return lossless ? 0 : 1;
}

int Main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s quillon|bare|bare-turning <MB> [hex] | client <seconds> [hex]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const long amount = std::strtol(argv[2], nullptr, 10);
    const bool hex = argc > 3 && std::string(argv[3]) == "hex";
    if (mode == "quillon")
        return FloodServer(static_cast<size_t>(amount), hex);
    if (mode == "bare")
        return FloodBare(static_cast<size_t>(amount), hex, 64);
    if (mode == "bare-turning")
        return FloodBare(static_cast<size_t>(amount), hex, 1);
    if (mode == "client")
        return FloodClient(static_cast<int>(amount), hex);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
