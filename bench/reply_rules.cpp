// Reply-rules benchmark.
//
//   reply_rules matcher <MB> [framed]     the matcher alone, no window: 100
//                                         rules (FloodRules) over <MB> of the
//                                         flood's bytes, fed in 2047-byte reads
//   reply_rules answers <N> server|client the real window answering a Modbus
//                                         TCP client that sends <N> requests
//                                         back to back, each with its own
//                                         transaction number
//
// "answers" reports the time until the last answer came, the longest gap
// between two answers at the peer, the longest stall of the event loop,
// and whether every answer came, in order, echoing its request's number.
// Exits non-zero when one did not.
#include "BenchCommon.h"
#include "ModbusFrames.h"
#include "formats/ReplyRules.h"
#include "replies/ReplyMatcher.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kModbusRules[] = "when: ?? ?? 0 0 0 6 1 3 0 0 0 2\n"
                            "send: $1 $2 0 0 0 7 1 3 4 1 0 1 0\n";

int Matcher(size_t megabytes, bool framed)
{
    ReplyRules parsed = ParseReplyRules(FloodRules(100, framed));
    ReplyMatcher matcher(std::move(parsed.rules));
    const std::string block = Payload(1 << 16);
    const size_t total = megabytes * 1000 * 1000;
    const size_t read = 2047;
    size_t matches = 0;
    const double cpuAtStart = CpuSeconds();
    const auto start = Clock::now();
    for (size_t done = 0; done < total; done += read) {
        const size_t offset = done % block.size();
        const size_t n = std::min({read, total - done, block.size() - offset});
        matches += matcher.Feed(std::string_view(block).substr(offset, n)).size();
    }
    const double secs = Seconds(start, Clock::now());
    const double cpu = CpuSeconds() - cpuAtStart;
    std::printf(
        "mode=matcher rules=100%s MB=%zu seconds=%.3f MBps=%.0f cpu_seconds=%.3f cpu_ns_per_byte=%.2f "
        "matches=%zu\n",
        framed ? "framed" : "", megabytes, secs, total / 1e6 / secs, cpu, cpu * 1e9 / total, matches);
    return matches == 0 ? 0 : 1;
}

// The peer: sends every request at once from one thread while another
// reads the answers and notes the longest gap between two of them.
struct ModbusClient
{
    int fd = -1;
    size_t requests = 0;
    std::string expected;
    std::string got;
    double longestGapMs = 0;
    Clock::time_point started{};
    Clock::time_point finished{};
    std::atomic<bool> done{false};

    void Run()
    {
        std::string all;
        for (size_t t = 0; t < requests; ++t) {
            all += ModbusRequest(static_cast<unsigned>(t * 7 + 1));
            expected += ModbusAnswer(static_cast<unsigned>(t * 7 + 1));
        }
        std::thread sender([this, all] {
            started = Clock::now();
            for (size_t at = 0; at < all.size();) {
                const ssize_t n = send(fd, all.data() + at, all.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                at += static_cast<size_t>(n);
            }
        });
        timeval limit{30, 0}; // a window that stopped answering ends the run
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[65536];
        auto last = Clock::now();
        while (got.size() < expected.size()) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const auto now = Clock::now();
            if (!got.empty())
                longestGapMs = std::max(longestGapMs, Seconds(last, now) * 1000);
            last = now;
            got.append(buffer, static_cast<size_t>(n));
        }
        finished = Clock::now();
        sender.join();
        done = true;
    }
};

int Answers(size_t requests, bool serverRole)
{
    BenchWin* win = BenchWin::Start();
    win->LoadRules(kModbusRules);
    ModbusClient client;
    client.requests = requests;
    int listener = -1;
    if (serverRole) {
        const int port = FreePort();
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
        win->Click(ID_BUTTON_CONNECT);
        client.fd = ConnectToLoopback(port);
        while (!win->ServerHasClient())
            RunLoopOnce();
    } else {
        int port = 0;
        listener = ListenOnLoopback(port);
        win->ConnectAsClient(port);
        std::atomic<int> accepted{-1};
        std::thread waiter([&] { accepted = accept(listener, nullptr, nullptr); });
        while (accepted < 0 || !win->GetSendSocket().socket)
            RunLoopOnce();
        waiter.join();
        client.fd = accepted;
    }
    StallProbe stalls;
    std::thread peer([&] { client.Run(); });
    while (!client.done)
        RunLoopOnce();
    peer.join();
    const double stall = stalls.LongestMs();
    const bool inOrder = client.got == client.expected;
    std::printf("mode=answers role=%s requests=%zu answers=%zu seconds=%.2f longest_gap_ms=%.1f "
                "longest_stall_ms=%.0f every_answer_in_order=%s peak_rss_MB=%.1f\n",
                serverRole ? "server" : "client", requests, client.got.size() / 13,
                Seconds(client.started, client.finished), client.longestGapMs, stall, inOrder ? "yes" : "NO",
                PeakMemoryMb());
    close(client.fd);
    if (listener >= 0)
        close(listener);
    return inOrder ? 0 : 1;
}

int Main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    const long amount = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (mode == "matcher" && amount > 0)
        return Matcher(static_cast<size_t>(amount), argc > 3 && std::string(argv[3]) == "framed");
    if (mode == "answers" && amount > 0 && argc > 3)
        return Answers(static_cast<size_t>(amount), std::string(argv[3]) == "server");
    std::fprintf(stderr, "usage: %s matcher <MB> [framed] | answers <N> server|client\n", argv[0]);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
