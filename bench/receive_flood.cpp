// Receive-flood benchmark. Runs the real main window in the server role
// (or the client role) while a local peer pushes data as fast as Quillon
// takes it, and reports throughput, the longest tick gap, the longest stall
// of the event loop, losslessness and peak memory. "bare" mode measures the
// toolkit's log window alone appending the same lines, the ceiling for any
// program that logs every block.
//
//   receive_flood quillon <MB> [text|hex] [rules|framed-rules]
//                                       server role, a local client sends <MB>
//   receive_flood bare <MB> [hex]       wxLogWindow alone, same lines
//   receive_flood bare-turning <MB> [hex]  the same, the event loop turning
//                                        after every line, as it does for
//                                        every read in Quillon
//   receive_flood client <secs> [hex]   client role, a local server sends for <secs>
//   receive_flood client_mb <MB> [hex]  client role, a local server sends <MB>
//
// With "hex", the data is shown in the hex view (View > Show data as hex):
// three characters in the log window for every byte received. With "rules"
// or "framed-rules", 100 reply rules that the flood never matches are loaded
// first (FloodRules), so every byte received goes through the matcher too;
// nothing may be sent back.
// Exits non-zero when a byte was lost or reordered.
#include "BenchCommon.h"
#include "engine/ReadBudget.h"
#include "formats/HexText.h"
#include "logwin/LogWin.h"
#include "timer/MyTimer.h"

#include <wx/log.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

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

// How often, sampled every 100 ms, the log window was scrolled to its end,
// where the newest lines are: a window that stops following them has less
// to lay out and draw.
class FollowsEnd : public wxEvtHandler
{
public:
    explicit FollowsEnd(wxFrame* logFrame)
        : m_timer(this)
    {
        for (wxWindow* child : logFrame->GetChildren())
            if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                m_text = text;
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Sample(); });
        m_timer.Start(100);
    }
    int Percent() const { return m_samples > 0 ? static_cast<int>(100 * m_atEnd / m_samples) : 0; }

private:
    void Sample()
    {
        if (!m_text)
            return;
        GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(m_text->GetHandle()));
        ++m_samples;
        if (gtk_adjustment_get_value(scroll) + gtk_adjustment_get_page_size(scroll) >=
            gtk_adjustment_get_upper(scroll) - 1)
            ++m_atEnd;
    }
    wxTimer m_timer;
    wxTextCtrl* m_text = nullptr;
    long m_samples = 0;
    long m_atEnd = 0;
};

// Set by --own-loop: the window's event loop runs as the program's does,
// where the toolkit lays out and draws the log window between socket
// notices, instead of one pass at a time from here with the queued events
// handled on every pass.
bool ownLoop = false;

const char* LoopName()
{
    return ownLoop ? "own" : "pumped";
}

// A local client that sends `total` bytes of `block` to `port` as fast as
// they are taken, then whatever the window answers is read and counted, and
// the connection closed.
std::thread SendFlood(int port, size_t total, const std::string& block, std::atomic<bool>& sent,
                      std::atomic<size_t>& answered)
{
    return std::thread([port, total, &block, &sent, &answered] {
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
        char reply[256];
        for (ssize_t n; (n = recv(fd, reply, sizeof reply, MSG_DONTWAIT)) > 0;)
            answered += static_cast<size_t>(n);
        sent = true;
        close(fd);
    });
}

int FloodServer(size_t megabytes, bool hex, const std::string& rules)
{
    BenchWin* win = BenchWin::Start();
    if (hex)
        win->Choose(ID_MENU_SHOW_HEX);
    const size_t ruleCount = rules.empty() ? 0 : 100;
    if (ruleCount > 0) {
        win->LoadRules(FloodRules(ruleCount, rules == "framed-rules"));
        if (win->m_replies.Rules().size() != ruleCount || !win->AnsweringOn()) {
            std::fprintf(stderr, "the flood's reply rules did not load\n");
            return 2;
        }
    }
    TickGaps gaps;
    win->Bind(wxEVT_MESSAGE, &TickGaps::OnTick, &gaps);
    const int port = FreePort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);

    const size_t total = megabytes * 1000 * 1000;
    const std::string block = Payload(1 << 16);
    std::atomic<bool> sent{false};
    std::atomic<size_t> answered{0};
    // Rules that match nothing answer nothing.
    std::thread sender = SendFlood(port, total, block, sent, answered);

    while (!win->ServerHasClient())
        RunLoopOnce();
    gaps.longest = 0;
    StallProbe stalls;
    FramesDrawn frames(win->m_logFrame);
    FollowsEnd follows(win->m_logFrame);
    const auto start = Clock::now();
    // The sender closes when done; the window then logs the loss. The run
    // ends when every line is in the log window too.
    const std::string logFile = "log_messages.txt";
    const double cpuAtStart = CpuSeconds();
    if (ownLoop)
        RunToolkitLoopUntil([&] { return sent && !win->ServerHasClient() && !win->m_logWin->Busy(); },
                            kNoTimeLimitMs);
    else
        while (!(sent && !win->ServerHasClient() && !win->m_logWin->Busy()))
            RunLoopOnce();
    const auto end = Clock::now();
    const double cpu = CpuSeconds() - cpuAtStart;
    sender.join();
    const double secs = Seconds(start, end);
    const double stall = stalls.LongestMs();
    const size_t recorded = RecordedBytes(logFile);
    const bool lossless = recorded == total && RecordsMatch(logFile, block, total);
    std::printf("mode=quillon view=%s loop=%s rules=%zu%s MB=%zu seconds=%.2f MBps=%.2f cpu_seconds=%.2f "
                "recorded=%zu "
                "lossless=%s answered_bytes=%zu longest_tick_gap_ms=%.0f longest_stall_ms=%.0f ticks=%ld "
                "frames=%ld follows_end=%d%% peak_rss_MB=%.1f\n",
                ViewName(hex), LoopName(), ruleCount, rules == "framed-rules" ? "framed" : "", megabytes,
                secs, total / 1e6 / secs, cpu, recorded, lossless ? "yes" : "NO", answered.load(),
                gaps.longest * 1000, stall, gaps.ticks, frames.Count(), follows.Percent(), PeakMemoryMb());
    return lossless && answered == 0 ? 0 : 1;
}

// The toolkit's log window, shown.
wxLogWindow* BareLogWindow()
{
    auto* parent = new wxFrame(nullptr, wxID_ANY, "bare");
    return new wxLogWindow(parent, "bare log window", true, false);
}

// `linesPerTurn` lines are appended between two turns of the event loop:
// 64 for the ceiling; 1 as a program that reads a socket turns it, which
// is also how often an accessibility client that asks questions is
// answered (at 64, hardly at all while the lines come).
int FloodBare(size_t megabytes, bool hex, size_t linesPerTurn)
{
    wxLogWindow* log = BareLogWindow();
    const std::string block = Payload(2048);
    const std::string shown = hex ? HexText(block) : block;
    const wxString line = "<< " + wxString::FromUTF8(shown.data(), shown.size());
    const size_t lines = megabytes * 1000 * 1000 / block.size();
    FramesDrawn frames(log->GetFrame());
    StallProbe stalls;
    const auto start = Clock::now();
    for (size_t i = 0; i < lines; ++i) {
        wxLogMessage("%s", line);
        if (i % linesPerTurn == 0)
            RunLoopOnce(); // let the window draw, as it does between socket events
    }
    const double secs = Seconds(start, Clock::now());
    std::printf("mode=%s view=%s loop=%s MB=%zu seconds=%.2f MBps=%.2f longest_stall_ms=%.0f frames=%ld "
                "peak_rss_MB=%.1f\n",
                linesPerTurn == 1 ? "bare-turning" : "bare", ViewName(hex), LoopName(), megabytes, secs,
                lines * block.size() / 1e6 / secs, stalls.LongestMs(), frames.Count(), PeakMemoryMb());
    return 0;
}

// The toolkit's log window fed as a plain program would feed it, in the
// program's own event loop: a server socket whose every notice of input is
// read for the same budget as the window's, in blocks of 2048 bytes, each
// block one "<< " line.
class BareServer : public wxEvtHandler
{
public:
    BareServer(int port, bool hex)
        : m_hex(hex)
    {
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(static_cast<unsigned short>(port));
        m_server = new wxSocketServer(address, wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR);
        m_server->SetEventHandler(*this);
        m_server->SetNotify(wxSOCKET_CONNECTION_FLAG);
        m_server->Notify(true);
        Bind(wxEVT_SOCKET, &BareServer::OnSocket, this);
    }
    bool Ended() const { return m_ended; }

private:
    void OnSocket(wxSocketEvent& event)
    {
        switch (event.GetSocketEvent()) {
        case wxSOCKET_CONNECTION:
            m_connection = m_server->Accept(false);
            m_connection->SetEventHandler(*this);
            m_connection->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
            m_connection->Notify(true);
            break;
        case wxSOCKET_INPUT: {
            const auto until = Clock::now() + kReadBudget;
            do {
                m_connection->Read(m_buffer, sizeof m_buffer);
                const size_t n = m_connection->LastReadCount();
                if (n == 0)
                    break;
                const std::string block(m_buffer, n);
                const std::string shown = m_hex ? HexText(block) : block;
                wxLogMessage("%s", "<< " + wxString::FromUTF8(shown.data(), shown.size()));
            } while (Clock::now() < until);
            break;
        }
        case wxSOCKET_LOST:
            m_ended = true;
            break;
        default:
            break;
        }
    }

    bool m_hex;
    wxSocketServer* m_server = nullptr;
    wxSocketBase* m_connection = nullptr;
    char m_buffer[2048];
    bool m_ended = false;
};

int FloodBareOwnLoop(size_t megabytes, bool hex)
{
    wxLogWindow* log = BareLogWindow();
    const int port = FreePort();
    BareServer server(port, hex);
    const size_t total = megabytes * 1000 * 1000;
    const std::string block = Payload(1 << 16);
    std::atomic<bool> sent{false};
    std::atomic<size_t> answered{0};
    FramesDrawn frames(log->GetFrame());
    FollowsEnd follows(log->GetFrame());
    StallProbe stalls;
    const auto start = Clock::now();
    std::thread sender = SendFlood(port, total, block, sent, answered);
    RunToolkitLoopUntil([&] { return sent && server.Ended(); }, kNoTimeLimitMs);
    const double secs = Seconds(start, Clock::now());
    sender.join();
    std::printf("mode=bare view=%s loop=%s MB=%zu seconds=%.2f MBps=%.2f longest_stall_ms=%.0f frames=%ld "
                "follows_end=%d%% peak_rss_MB=%.1f\n",
                ViewName(hex), LoopName(), megabytes, secs, total / 1e6 / secs, stalls.LongestMs(),
                frames.Count(), follows.Percent(), PeakMemoryMb());
    return 0;
}

// Whether the received messages hold exactly `total` bytes of the repeating
// `block`, in order: read back from memory and the temporary file alike.
bool ReceivedInOrder(BenchWin* win, const std::string& block, size_t total)
{
    ReceivedEntries::Reader reader(win->m_rcvQueue.Share());
    std::string entry;
    size_t offset = 0;
    while (reader.Next(entry)) {
        for (size_t i = 0; i < entry.size(); ++i)
            if (entry[i] != block[(offset + i) % block.size()])
                return false;
        offset += entry.size();
    }
    return reader.Error() == 0 && offset == total;
}

// The peer sends the same repeating block for the given time, or the given
// number of megabytes, each send waiting for room, so the rate is what the
// client role takes in; then it waits, connected, until every byte has been
// received. Memory is measured then, before the received messages are read
// back to check them.
int FloodClient(int seconds, size_t megabytes, bool hex)
{
    BenchWin* win = BenchWin::Start();
    if (hex)
        win->Choose(ID_MENU_SHOW_HEX);
    TickGaps gaps;
    win->Bind(wxEVT_MESSAGE, &TickGaps::OnTick, &gaps);
    int port = 0;
    const int listener = ListenOnLoopback(port);
    win->ConnectAsClient(port);

    const std::string block = Payload(1 << 16);
    const size_t total = megabytes * 1000 * 1000;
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
        while (total > 0 ? sent < total : Clock::now() < until) {
            const size_t offset = sent % block.size();
            size_t size = block.size() - offset;
            if (total > 0)
                size = std::min(size, total - sent);
            const ssize_t put = send(fd, block.data() + offset, size, MSG_NOSIGNAL);
            if (put > 0)
                sent += static_cast<size_t>(put);
            else if (errno != EAGAIN && errno != EINTR)
                break;
            sentTotal = sent;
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
    FramesDrawn frames(win->m_logFrame);
    uint64_t queued = 0;
    auto progress = Clock::now();
    Clock::time_point end{};
    const auto step = [&] {
        if (win->m_rcvQueue.Bytes() != queued) {
            queued = win->m_rcvQueue.Bytes();
            progress = Clock::now();
        }
        if (finished && queued >= sentTotal && !win->m_logWin->Busy()) {
            end = Clock::now();
            return true;
        }
        if (Seconds(progress, Clock::now()) > 10) {
            end = progress;
            std::fprintf(stderr, "client: nothing new for 10 s, %llu of %zu bytes queued\n",
                         static_cast<unsigned long long>(queued), sentTotal.load());
            return true;
        }
        return false;
    };
    if (ownLoop)
        RunToolkitLoopUntil(step, kNoTimeLimitMs);
    else
        for (;;) {
            RunLoopOnce();
            if (step())
                break;
        }
    const double stall = stalls.LongestMs();
    const double rss = MemoryMb();
    const double peak = PeakMemoryMb();
    release = true;
    server.join();
    close(listener);
    const double secs = Seconds(acceptedAt, end);
    const bool lossless = queued == sentTotal && ReceivedInOrder(win, block, sentTotal);
    std::printf(
        "mode=client view=%s loop=%s seconds=%.1f MB=%.1f MBps=%.2f target_MBps=1 reads=%zu lossless=%s "
        "longest_tick_gap_ms=%.0f longest_stall_ms=%.0f frames=%ld rss_MB=%.1f peak_rss_MB=%.1f "
        "list_in_memory_MB=%.1f\n",
        ViewName(hex), LoopName(), secs, sentTotal / 1e6, sentTotal / 1e6 / secs, win->m_rcvQueue.Count(),
        lossless ? "yes" : "NO", gaps.longest * 1000, stall, frames.Count(), rss, peak,
        win->m_rcvQueue.MemoryBytes() / 1e6);
    return lossless ? 0 : 1;
}

int Main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--own-loop") {
        ownLoop = true;
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: receive_flood [--own-loop] quillon <MB> [text|hex] [rules|framed-rules] | "
                     "bare|bare-turning|client_mb <MB> [hex] | client <seconds> [hex]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const long amount = std::strtol(argv[2], nullptr, 10);
    const bool hex = argc > 3 && std::string(argv[3]) == "hex";
    const std::string rules = argc > 4 ? argv[4] : "";
    if (mode == "quillon")
        return FloodServer(static_cast<size_t>(amount), hex, rules);
    if (mode == "bare")
        return ownLoop ? FloodBareOwnLoop(static_cast<size_t>(amount), hex)
                       : FloodBare(static_cast<size_t>(amount), hex, 64);
    if (mode == "bare-turning" && !ownLoop)
        return FloodBare(static_cast<size_t>(amount), hex, 1);
    if (mode == "client")
        return FloodClient(static_cast<int>(amount), 0, hex);
    if (mode == "client_mb")
        return FloodClient(0, static_cast<size_t>(amount), hex);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
