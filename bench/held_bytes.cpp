// Bytes queued for a peer that reads nothing at first, then reads: do they
// leave as soon as it reads? Runs the real main window under the toolkit's
// own event loop, as the program runs it (not a hand-made pump, which would
// handle the toolkit's queued events at every turn). Each round sends 400
// loaded messages of 8 to 12 kB (4.1 MB) to a peer that starts reading once
// every message has been handed over, while the log window still lays out
// their lines (a 64 kB receive buffer at the peer and a 256 kB send buffer
// at the window keep most of the bytes waiting at the window). Reports per
// round and in all the longest gap between two of the peer's reads while
// bytes were still to come (target: under 1 s) and the longest stall of the
// window; and, sampled every 20 ms while bytes waited for a socket with
// room, how often that was, how often the toolkit then held queued events
// it had not handled yet (its notice of room among them), and how often
// the log window's own feed was busy.
//
//   held_bytes [rounds]        rounds alternate the server and client roles
//                              (default 8)
#include "BenchCommon.h"
#include "logwin/LogWin.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

const int kMessages = 400;
const double kTargetGapMs = 1000;

// The messages of one round: 8 to 12 kB of printable bytes each, no quote.
std::string Messages(MessageQueue& queue)
{
    std::string bytes;
    for (int i = 0; i < kMessages; ++i) {
        std::string text = Payload(size_t{8} * 1024 + static_cast<size_t>(i * 2654435761u % (4 * 1024)));
        std::replace(text.begin(), text.end(), '"', '#');
        text.replace(0, 6, wxString::Format("m%04d ", i).ToStdString());
        queue.push_back("\"" + text + "\"");
        bytes += text;
    }
    return bytes;
}

// The peer: reads nothing until told to, then everything, on its own
// thread; the longest gap between two reads while bytes are still to come.
class ReadingPeer
{
public:
    ReadingPeer(int fd, size_t expected)
        : m_thread([this, fd, expected] { Run(fd, expected); })
    {}
    ~ReadingPeer()
    {
        StartReading();
        m_thread.join();
    }
    void StartReading()
    {
        if (!m_read.exchange(true))
            m_start.set_value();
    }
    bool Done() const { return m_done; }
    double LongestGapMs() const { return m_longestGapMs; }
    std::string got;

private:
    void Run(int fd, size_t expected)
    {
        m_start.get_future().wait();
        auto last = Clock::now();
        char buffer[65536];
        const auto deadline = last + std::chrono::seconds(120);
        while (m_received < expected && Clock::now() < deadline) {
            pollfd in{fd, POLLIN, 0};
            if (poll(&in, 1, 200) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                std::fprintf(stderr, "the window closed the connection\n");
                break;
            }
            const auto now = Clock::now();
            m_longestGapMs = std::max(m_longestGapMs.load(), Seconds(last, now) * 1000);
            last = now;
            got.append(buffer, static_cast<size_t>(n));
            m_received += static_cast<size_t>(n);
        }
        if (m_received < expected)
            m_longestGapMs = std::max(m_longestGapMs.load(), Seconds(last, Clock::now()) * 1000);
        m_done = true;
    }

    std::atomic<size_t> m_received{0};
    std::atomic<double> m_longestGapMs{0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_read{false};
    std::promise<void> m_start;
    std::thread m_thread;
};

// Why bytes are held: sampled every 20 ms by a timer, which the toolkit
// runs straight from its loop, while bytes wait for a socket that would take
// them, whether the toolkit has queued events (socket notifications among
// them) it has not handled yet.
class HoldProbe : public wxEvtHandler
{
public:
    explicit HoldProbe(BenchWin* win)
        : m_win(win),
          m_timer(this)
    {
        Bind(wxEVT_TIMER, &HoldProbe::OnTimer, this);
        m_timer.Start(20);
    }
    int held = 0;       // samples: bytes wait and the socket has room
    int withQueued = 0; // of those, with queued events not handled yet
    int logBusy = 0;    // of those, with lines waiting for the log window

private:
    void OnTimer(wxTimerEvent&)
    {
        wxSocketBase* socket = m_win->GetSendSocket().socket;
        if (!socket || m_win->m_writer.Pending() == 0)
            return;
        pollfd out{static_cast<int>(socket->GetSocket()), POLLOUT, 0};
        if (poll(&out, 1, 0) != 1)
            return;
        ++held;
        withQueued += wxTheApp->HasPendingEvents();
        logBusy += m_win->m_logWin->Busy();
    }
    BenchWin* m_win;
    wxTimer m_timer;
};

// Runs the toolkit's own event loop until `done` holds, however long.
void RunLoopUntil(const std::function<bool()>& done)
{
    RunToolkitLoopUntil(done, kNoTimeLimitMs);
}

int AcceptOne(int listener)
{
    int fd = -1;
    RunLoopUntil([&] {
        fd = accept(listener, nullptr, nullptr);
        return fd >= 0;
    });
    return fd;
}

int ListenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, 4) != 0) {
        std::perror("listen");
        std::_Exit(1);
    }
    socklen_t size = sizeof where;
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    port = ntohs(where.sin_port);
    return fd;
}

// One round in one role; the peer's end of the connection.
int Connect(BenchWin* win, bool server, int& listener)
{
    win->m_serverRadio->SetValue(server);
    win->m_clientRadio->SetValue(!server);
    if (server) {
        const int port = FreePort();
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
        win->Click(ID_BUTTON_CONNECT);
        const int fd = ConnectToLoopback(port);
        RunLoopUntil([&] { return win->ServerHasClient(); });
        return fd;
    }
    int port = 0;
    listener = ListenOnLoopback(port);
    win->m_clientIpText->SetValue("127.0.0.1");
    win->m_clientPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);
    const int fd = AcceptOne(listener);
    RunLoopUntil([&] { return win->GetSendSocket().socket != nullptr; });
    return fd;
}

int Main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 8;
    BenchWin* win = BenchWin::Start();
    RunLoopUntil([start = Clock::now()] { return Seconds(start, Clock::now()) > 1; });
    double worstGap = 0, worstStall = 0;
    int held = 0, failed = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool server = round % 2 == 0;
        int listener = -1;
        const int fd = Connect(win, server, listener);
        // Small buffers at both ends, so that most of the 4.1 MB waits at
        // the window whatever size the system lets its buffers grow to.
        const int receiveBuffer = 64 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const int sendBuffer = 256 * 1024;
        win->GetSendSocket().socket->SetOption(SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        const std::string expected = Messages(win->m_sendQueue);
        StallProbe probe;
        HoldProbe why(win);
        const auto start = Clock::now();
        double gapMs = 0;
        size_t waiting = 0;
        bool intact = false;
        {
            ReadingPeer peer(fd, expected.size());
            win->Choose(ID_MENU_SEND_QUEUE);
            // Until every message is handed over: 4.1 MB is more than the
            // sockets hold, so some of it waits at the window.
            RunLoopUntil([&] { return !win->m_loadedRun.Running(); });
            waiting = win->m_writer.Pending();
            peer.StartReading();
            RunLoopUntil([&] { return peer.Done(); });
            gapMs = peer.LongestGapMs();
            intact = peer.got == expected;
        }
        const double seconds = Seconds(start, Clock::now());
        std::printf("round=%d role=%s seconds=%.1f waiting_when_read=%zu longest_gap_ms=%.0f "
                    "longest_stall_ms=%.0f every_byte=%s held_samples=%d queued_events_unhandled=%d%% "
                    "log_feed_busy=%d%%\n",
                    round + 1, server ? "server" : "client", seconds, waiting, gapMs, probe.LongestMs(),
                    intact ? "yes" : "NO", why.held, why.held ? 100 * why.withQueued / why.held : 0,
                    why.held ? 100 * why.logBusy / why.held : 0);
        std::fflush(stdout);
        worstGap = std::max(worstGap, gapMs);
        worstStall = std::max(worstStall, probe.LongestMs());
        held += gapMs >= kTargetGapMs;
        failed += !intact;
        win->Click(ID_BUTTON_DISCONNECT);
        close(fd);
        if (listener >= 0)
            close(listener);
        RunLoopUntil([&] { return !win->m_logWin->Busy(); });
    }
    std::printf("rounds=%d held_rounds=%d longest_gap_ms=%.0f target_ms=%.0f longest_stall_ms=%.0f %s\n",
                rounds, held, worstGap, kTargetGapMs, worstStall,
                held == 0 && failed == 0 ? "met" : "MISSED");
    return held == 0 && failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
