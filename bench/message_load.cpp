// Message-file benchmark: loading a large generated file (the time until
// the list is logged, and how much of it is the log window's own appending),
// and a run of loaded messages sent to a reading client: their pace against
// the designed 10 ms per message (never closer), timed where each ">> " line
// is logged and where the client receives each message, the longest stall of
// the event loop meanwhile, and whether every byte arrived in order.
//
//   message_load load <lines>      load a generated file of <lines> lines
//   message_load send <messages>   send <messages> loaded messages to a local client
//   message_load large <messages> <kB> [hex]
//                                  send <messages> loaded messages of <kB> kB each
//                                  to a local client that reads nothing until
//                                  they are all logged: the log window takes
//                                  in lines of hundreds of thousands of
//                                  characters (with "hex", in the hex view)
//
// "send" and "large" exit non-zero when the client did not get every byte in
// order; "large" also when the log window does not show every line whole.
#include "BenchCommon.h"
#include "formats/MessageLine.h"
#include "logwin/LogWin.h"

#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Mixed forms, about one line in twenty invalid, some comments and blanks.
std::string GenerateFile(long lines)
{
    std::string file;
    for (long i = 0; i < lines; ++i) {
        switch (i % 20) {
        case 0:
            file += "12 abc 7\n";
            break;
        case 1:
            file += "   // a comment line\n";
            break;
        case 2:
            file += "\n";
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            file += "\"message number " + std::to_string(i) + " with some text\"  // note\r\n";
            break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            file += "0x01 0x02 0x" + std::to_string(10 + i % 80) + " 255 0 " + std::to_string(i % 256) + "\n";
            break;
        default:
            file += "\t1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 " + std::to_string(i % 200) + "\n";
            break;
        }
    }
    return file;
}

int Load(long lines)
{
    BenchWin* win = BenchWin::Start();
    const std::string content = GenerateFile(lines);
    std::ofstream("messages.txt", std::ios::binary) << content;
    // The window is up and shown, as when a user loads a file; a screen
    // reader's view of the log window exists only from then on.
    const auto shown = Clock::now();
    while (Seconds(shown, Clock::now()) < 0.5)
        RunLoopOnce();

    // The whole load as the menu command does it, until the list is logged
    // (in slices, after the command has returned), and what the window
    // still has to do for it afterwards.
    StallProbe stalls;
    auto start = Clock::now();
    win->LoadMessageFile("messages.txt");
    const double command = Seconds(start, Clock::now());
    while (win->m_listing.Busy())
        RunLoopOnce();
    const double total = Seconds(start, Clock::now());
    const size_t loaded = win->m_sendQueue.size();
    const auto loadedAt = Clock::now();
    while (Seconds(loadedAt, Clock::now()) < 0.5)
        RunLoopOnce();
    const double stall = stalls.LongestMs();

    // Parsing and queueing alone.
    start = Clock::now();
    MessageQueue queue;
    std::vector<std::string> invalid;
    ParseMessageFile(content, queue, invalid);
    const double parse = Seconds(start, Clock::now());

    // The log window alone appending the same lines, nothing else.
    std::vector<wxString> lines_;
    lines_.reserve(invalid.size() + queue.size() + 3);
    for (const std::string& line : invalid)
        lines_.push_back("Error in message: " + wxString::FromUTF8(line));
    lines_.push_back(wxString::Format("%d messages loaded", static_cast<int>(queue.size())));
    lines_.emplace_back("--- BEGIN MESSAGES ---");
    for (const std::string& line : queue)
        lines_.push_back(wxString::FromUTF8(line));
    lines_.emplace_back("--- END MESSAGES ---");
    start = Clock::now();
    for (const wxString& line : lines_)
        wxLogMessage("%s", line);
    const double logging = Seconds(start, Clock::now());

    std::printf(
        "mode=load lines=%ld loaded=%zu invalid=%zu command_s=%.3f total_s=%.3f parse_s=%.4f "
        "parse_share=%.1f%% log_only_s=%.3f log_share=%.1f%% longest_stall_ms=%.0f peak_rss_MB=%.1f\n",
        lines, loaded, invalid.size(), command, total, parse, 100 * parse / total, logging,
        100 * logging / total, stall, PeakMemoryMb());
    return loaded == queue.size() ? 0 : 1;
}

// When the paced run's timer last went off, and so when the hand-over that
// it made began: its ">> " line comes a moment later, after whatever else
// needed the thread in between.
class RunTimerClock : public wxEventFilter
{
public:
    explicit RunTimerClock(wxEvtHandler* run)
        : m_run(run)
    {
        wxEvtHandler::AddFilter(this);
    }
    ~RunTimerClock() override { wxEvtHandler::RemoveFilter(this); }
    RunTimerClock(const RunTimerClock&) = delete;
    RunTimerClock& operator=(const RunTimerClock&) = delete;
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_TIMER && event.GetEventObject() == m_run)
            last = Clock::now();
        return Event_Skip;
    }
    Clock::time_point last{};

private:
    wxEvtHandler* m_run;
};

// When each log line that starts with the prefix was logged, and when the
// hand-over behind it began; the lines still reach the log window.
class LogLineClock : public wxLogInterposer
{
public:
    LogLineClock(const wxString& prefix, const RunTimerClock& run)
        : m_prefix(prefix),
          m_run(run)
    {}
    std::vector<Clock::time_point> times;
    std::vector<Clock::time_point> handOvers;
    Clock::time_point commandStart{}; // the first message leaves in the menu command

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (msg.StartsWith(m_prefix)) {
            times.push_back(Clock::now());
            handOvers.push_back(handOvers.empty() ? commandStart : m_run.last);
        }
        wxLogInterposer::DoLogRecord(level, msg, info);
    }
    void DoLogTextAtLevel(wxLogLevel /*level*/, const wxString& /*msg*/) override {}

private:
    wxString m_prefix;
    const RunTimerClock& m_run;
};

struct Intervals
{
    double meanMs = 0;
    double minMs = 0;
    size_t minAt = 0; // the later message of the closest pair
    double maxMs = 0;
    long closerThan10 = 0;
};

Intervals IntervalsOf(const std::vector<Clock::time_point>& times)
{
    Intervals result;
    if (times.size() < 2)
        return result;
    result.minMs = 1e9;
    for (size_t i = 1; i < times.size(); ++i) {
        const double ms = 1000 * Seconds(times[i - 1], times[i]);
        if (ms < result.minMs) {
            result.minMs = ms;
            result.minAt = i;
        }
        result.maxMs = std::max(result.maxMs, ms);
        if (ms < 10)
            ++result.closerThan10;
    }
    result.meanMs = 1000 * Seconds(times.front(), times.back()) / static_cast<double>(times.size() - 1);
    return result;
}

// Messages of one length, each marked with its number ("m00042 ..."), so the
// client can tell when each one has arrived whole.
std::string MessageText(long i)
{
    char text[64];
    std::snprintf(text, sizeof text, "m%06ld a loaded message of some length", i);
    return text;
}

int Send(long messages)
{
    BenchWin* win = BenchWin::Start();
    const int port = FreePort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);

    std::string expected;
    for (long i = 0; i < messages; ++i) {
        const std::string text = MessageText(i);
        win->m_sendQueue.push_back("\"" + text + "\"");
        expected += text;
    }
    const size_t length = MessageText(0).size();

    // The client reads as it comes and notes when each message is complete.
    std::string received;
    std::vector<Clock::time_point> arrivals;
    arrivals.reserve(static_cast<size_t>(messages));
    std::atomic<bool> stop{false};
    std::atomic<size_t> receivedSize{0};
    std::thread client([&] {
        const int fd = ConnectToLoopback(port);
        timeval limit{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[65536];
        while (!stop && received.size() < expected.size()) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                const auto now = Clock::now();
                received.append(buffer, static_cast<size_t>(n));
                while (arrivals.size() < received.size() / length)
                    arrivals.push_back(now);
                receivedSize = received.size();
            } else if (n == 0) {
                break;
            }
        }
        close(fd);
    });
    while (!win->ServerHasClient())
        RunLoopOnce();
    for (int i = 0; i < 20; ++i)
        RunLoopOnce();

    // Never removed: the program ends without tearing the log targets down.
    const RunTimerClock runTimer(&win->m_loadedRun);
    auto* handedOver = new LogLineClock(">> ", runTimer);
    StallProbe stalls;
    const auto start = Clock::now();
    handedOver->commandStart = start;
    wxCommandEvent send(wxEVT_MENU, ID_MENU_SEND_QUEUE);
    win->GetEventHandler()->ProcessEvent(send);
    const double commandMs = 1000 * Seconds(start, Clock::now());
    const bool returnedAtOnce = win->m_loadedRun.Running();
    const double limitSeconds = 2 * 0.01 * static_cast<double>(messages) + 60;
    while (win->m_loadedRun.Running() || win->m_writer.Pending() > 0 || receivedSize < expected.size()) {
        RunLoopOnce();
        if (Seconds(start, Clock::now()) > limitSeconds) {
            std::fprintf(stderr, "send: not over after %.0f s\n", limitSeconds);
            break;
        }
    }
    const double stall = stalls.LongestMs();
    stop = true;
    client.join();

    const std::vector<Clock::time_point>& times = handedOver->times;
    const Intervals pace = IntervalsOf(times);
    const Intervals handOverPace = IntervalsOf(handedOver->handOvers);
    const Intervals arrival = IntervalsOf(arrivals);
    const bool lossless = received == expected;
    const double runSeconds = times.empty() ? 0 : Seconds(start, times.back());
    const double deliveredSeconds = arrivals.empty() ? 0 : Seconds(start, arrivals.back());
    std::printf(
        "mode=send messages=%ld handed_over=%zu command_ms=%.1f returned_at_once=%s "
        "run_s=%.2f delivered_s=%.2f pace_mean_ms=%.2f pace_min_ms=%.2f pace_min_at=%zu pace_max_ms=%.2f "
        "closer_than_10ms=%ld handover_pace_min_ms=%.2f handover_closer_than_10ms=%ld arrival_mean_ms=%.2f "
        "arrival_min_ms=%.2f designed_ms=10 "
        "longest_stall_ms=%.0f bytes_received=%zu lossless=%s\n",
        messages, times.size(), commandMs, returnedAtOnce ? "yes" : "no", runSeconds, deliveredSeconds,
        pace.meanMs, pace.minMs, pace.minAt, pace.maxMs, pace.closerThan10, handOverPace.minMs,
        handOverPace.closerThan10, arrival.meanMs, arrival.minMs, stall, received.size(),
        lossless ? "yes" : "NO");
    return lossless ? 0 : 1;
}

// How many times `line` stands in `text` as a whole line, after its time stamp.
long WholeLines(const wxString& text, const wxString& line)
{
    long count = 0;
    for (size_t at = text.find(": " + line + "\n"); at != wxString::npos;
         at = text.find(": " + line + "\n", at + 1))
        ++count;
    return count;
}

int Large(long messages, long kilobytes, bool hex)
{
    BenchWin* win = BenchWin::Start();
    if (hex)
        win->Choose(ID_MENU_SHOW_HEX);
    const int port = FreePort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);

    const size_t size = static_cast<size_t>(kilobytes) * 1024;
    std::string expected;
    std::vector<wxString> lines;
    for (long i = 0; i < messages; ++i) {
        std::string text = Payload(size);
        char mark[32]; // each line differs from the others
        const int marked = std::snprintf(mark, sizeof mark, "m%06ld ", i);
        text.replace(0, static_cast<size_t>(marked), mark);
        win->m_sendQueue.push_back("\"" + text + "\"");
        lines.push_back(win->LoadedMessageLine(text));
        expected += text;
    }

    // The peer connects and then reads nothing while the lines are logged.
    std::atomic<int> fd{-1};
    std::thread client([&] { fd = ConnectToLoopback(port); });
    while (!win->ServerHasClient())
        RunLoopOnce();
    client.join();
    for (int i = 0; i < 20; ++i)
        RunLoopOnce();

    StallProbe stalls;
    const auto start = Clock::now();
    wxCommandEvent send(wxEVT_MENU, ID_MENU_SEND_QUEUE);
    win->GetEventHandler()->ProcessEvent(send);
    const double commandMs = 1000 * Seconds(start, Clock::now());
    while (win->m_loadedRun.Running() || win->m_logWin->Busy())
        RunLoopOnce();
    const double shownSeconds = Seconds(start, Clock::now());
    // What the toolkit still lays out and draws after the last line went in.
    const auto shown = Clock::now();
    while (Seconds(shown, Clock::now()) < 2)
        RunLoopOnce();
    const double stall = stalls.LongestMs();

    const wxString text = win->m_logWin->Lines();
    long whole = 0;
    for (const wxString& line : lines)
        whole += WholeLines(text, line) == 1 ? 1 : 0;

    // Now the peer takes everything.
    std::string received;
    const auto readFrom = Clock::now();
    while (received.size() < expected.size() && Seconds(readFrom, Clock::now()) < 60) {
        RunLoopOnce();
        char buffer[65536];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            received.append(buffer, static_cast<size_t>(n));
        else if (n == 0)
            break;
    }
    close(fd);
    const bool lossless = received == expected;
    size_t longest = 0;
    for (const wxString& line : lines)
        longest = std::max(longest, line.length());
    std::printf("mode=large view=%s messages=%ld kB=%ld line_chars=%zu command_ms=%.1f shown_s=%.2f "
                "longest_stall_ms=%.0f lines_whole=%ld/%ld log_chars=%zu bytes_received=%zu lossless=%s "
                "peak_rss_MB=%.1f\n",
                hex ? "hex" : "text", messages, kilobytes, longest, commandMs, shownSeconds, stall, whole,
                messages, text.length(), received.size(), lossless ? "yes" : "NO", PeakMemoryMb());
    return lossless && whole == messages ? 0 : 1;
}

int Main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s load <lines> | send <messages> | large <messages> <kB> [hex]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const long amount = std::strtol(argv[2], nullptr, 10);
    if (mode == "load")
        return Load(amount);
    if (mode == "send")
        return Send(amount);
    if (mode == "large" && argc > 3)
        return Large(amount, std::strtol(argv[3], nullptr, 10), argc > 4 && std::string(argv[4]) == "hex");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
