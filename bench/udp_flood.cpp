// UDP flood benchmark. Runs the real main window in the UDP server role (or
// the UDP client role) while a local peer sends 1,024-byte datagrams, each
// carrying its sequence number, at rising rates, each for a few seconds.
// For every rate it reports the datagrams sent, those received (the records
// of log_messages.txt), those lost (counted by the sequence numbers that
// never came), the drops the window reported ("N datagrams were dropped by
// the system"), whether the two agree, and the longest stall of the event
// loop.
//
//   udp_flood server|client [SECONDS_PER_RATE] [RATE ...]   (rates in datagrams a second)
//
// Exits non-zero when the drops reported differ from the datagrams lost,
// or a datagram came cut, doubled or out of order.
#include "BenchCommon.h"

#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const size_t kDatagram = 1024;

// Sums what the window's drop lines say, while it lives; the lines still
// reach the log window.
class DropLines : public wxLogInterposer
{
public:
    long total = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        long count = 0;
        if (msg.Contains("dropped by the system (receive buffer full)") &&
            msg.BeforeFirst(' ').ToLong(&count))
            total += count;
        wxLogInterposer::DoLogRecord(level, msg, info);
    }
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {}
};

// A numbered datagram: "#0000001234 " and printable filler.
std::string Numbered(unsigned long sequence)
{
    char head[16];
    std::snprintf(head, sizeof head, "#%010lu ", sequence);
    std::string datagram(head);
    datagram.resize(kDatagram, 'u');
    return datagram;
}

// Reads the records log_messages.txt gains, as they come, on a thread of
// its own (parsing megabytes on the window's thread would show as a stall
// of the window): the sequence number of each, and whether each holds its
// whole numbered datagram.
class Records
{
public:
    Records()
        : m_thread([this] { Follow(); })
    {}
    ~Records()
    {
        m_stop = true;
        m_thread.join();
    }
    size_t Count() const { return m_count; }
    // Once the window has written everything: the file read to its end.
    void Catch()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Poll();
    }
    std::vector<unsigned long> Sequence()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_sequence;
    }
    bool Whole()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_whole;
    }

private:
    void Follow()
    {
        while (!m_stop) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                Poll();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void Poll()
    {
        std::ifstream in("log_messages.txt", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_read));
        char chunk[1 << 16];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            m_partial.append(chunk, static_cast<size_t>(in.gcount()));
            m_read += static_cast<size_t>(in.gcount());
        }
        size_t start = 0;
        for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = m_partial.substr(start, end - start);
            const size_t at = line.find(" ; #");
            if (at == std::string::npos)
                continue;
            const unsigned long number = std::strtoul(line.c_str() + at + 4, nullptr, 10);
            m_whole = m_whole && line.substr(at + 3) == Numbered(number);
            m_sequence.push_back(number);
        }
        m_partial.erase(0, start);
        m_count = m_sequence.size();
    }

    std::mutex m_mutex;
    std::vector<unsigned long> m_sequence;
    bool m_whole = true;
    std::atomic<size_t> m_count{0};
    size_t m_read = 0;
    std::string m_partial;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int BoundUdpSocket(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bind");
        std::_Exit(1);
    }
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return fd;
}

// Sends `count` numbered datagrams from `first` on to `to` at `rate` a
// second, paced in steps of a millisecond.
void SendAtRate(int fd, const sockaddr_in& to, unsigned long first, long count, long rate)
{
    const auto start = Clock::now();
    long sent = 0;
    while (sent < count) {
        const double elapsed = Seconds(start, Clock::now());
        const long due = std::min(count, static_cast<long>(elapsed * rate) + 1);
        for (; sent < due; ++sent) {
            const std::string datagram = Numbered(first + static_cast<unsigned long>(sent));
            sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

int Flood(bool serverRole, int seconds, const std::vector<long>& rates)
{
    BenchWin* win = BenchWin::Start();
    DropLines drops;
    win->m_udpRadio->SetValue(true);
    sockaddr_in peerAddress;
    const int peer = BoundUdpSocket(peerAddress);
    sockaddr_in windowAddress{};
    windowAddress.sin_family = AF_INET;
    windowAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (serverRole) {
        const int port = FreePort();
        win->m_serverPortText->SetValue(wxString::Format("%d", port));
        win->Click(ID_BUTTON_CONNECT);
        windowAddress.sin_port = htons(static_cast<uint16_t>(port));
    } else {
        // The window's socket is connected to the peer; its own port shows
        // in its first datagram.
        win->m_clientRadio->SetValue(true);
        win->m_clientIpText->SetValue("127.0.0.1");
        win->m_clientPortText->SetValue(wxString::Format("%d", ntohs(peerAddress.sin_port)));
        win->Click(ID_BUTTON_CONNECT);
        win->m_messageText->SetValue("hello");
        win->Click(ID_BUTTON_SEND);
        char hello[16];
        socklen_t size = sizeof windowAddress;
        recvfrom(peer, hello, sizeof hello, 0, reinterpret_cast<sockaddr*>(&windowAddress), &size);
    }
    if (!win->Udp()) {
        std::fprintf(stderr, "the %s role did not start\n", serverRole ? "server" : "client");
        return 2;
    }
    std::printf("role=%s receive_buffer_granted=%d seconds_per_rate=%d datagram_bytes=%zu\n",
                serverRole ? "server" : "client", win->Udp()->ReceiveBuffer(), seconds, kDatagram);

    bool agree = true;
    long highestWithoutDrop = 0;
    Records records;
    unsigned long first = 0;
    for (const long rate : rates) {
        const long count = rate * seconds;
        const long reportedBefore = drops.total;
        std::atomic<bool> sent{false};
        const size_t receivedBefore = records.Count();
        const double waitedBefore = WaitingForProcessorSeconds();
        const double cpuBefore = CpuSeconds();
        StallProbe stalls;
        const auto start = Clock::now();
        std::thread sender([&] {
            SendAtRate(peer, windowAddress, first, count, rate);
            sent = true;
        });
        while (!sent)
            RunLoopOnce();
        sender.join();
        const double sending = Seconds(start, Clock::now());
        // Until everything is accounted for, or nothing has changed for 3 s
        // (the drop report comes at most once a second).
        auto received = [&] { return static_cast<long>(records.Count() - receivedBefore); };
        auto settled = Clock::now();
        long last = -1;
        long lastReported = drops.total;
        for (;;) {
            for (int i = 0; i < 20; ++i)
                RunLoopOnce();
            if (received() + drops.total - reportedBefore >= count)
                break;
            if (received() != last || drops.total != lastReported) {
                last = received();
                lastReported = drops.total;
                settled = Clock::now();
            } else if (Seconds(settled, Clock::now()) > 3) {
                break;
            }
        }
        const double stall = stalls.LongestMs();
        const double waited = WaitingForProcessorSeconds() - waitedBefore;
        const double cpu = CpuSeconds() - cpuBefore;
        records.Catch();
        const std::vector<unsigned long> sequence = records.Sequence();
        bool inOrder = records.Whole();
        for (size_t i = receivedBefore + 1; i < sequence.size(); ++i)
            inOrder = inOrder && sequence[i] > sequence[i - 1];
        // Lost: the sequence numbers of this rate that never came.
        const long lost = count - received();
        const long reported = drops.total - reportedBefore;
        const bool same = lost == reported && inOrder;
        agree = agree && same;
        if (lost == 0 && same && highestWithoutDrop < rate)
            highestWithoutDrop = rate;
        std::printf(
            "rate=%ld sent=%ld in_s=%.2f received=%ld lost_by_sequence=%ld drops_reported=%ld agree=%s "
            "whole_in_order=%s longest_stall_ms=%.0f cpu_s=%.2f window_thread_waited_for_cpu_s=%.2f\n",
            rate, count, sending, received(), lost, reported, same ? "yes" : "NO", inOrder ? "yes" : "NO",
            stall, cpu, waited);
        std::fflush(stdout);
        first += static_cast<unsigned long>(count);
    }
    std::printf("role=%s highest_rate_without_drop=%ld peak_rss_MB=%.1f\n", serverRole ? "server" : "client",
                highestWithoutDrop, PeakMemoryMb());
    close(peer);
    return agree ? 0 : 1;
}

int Main(int argc, char** argv)
{
    if (argc < 2 || (std::string(argv[1]) != "server" && std::string(argv[1]) != "client")) {
        std::fprintf(stderr, "usage: %s server|client [SECONDS_PER_RATE] [RATE ...]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<long> rates;
    for (int i = 3; i < argc; ++i)
        rates.push_back(std::strtol(argv[i], nullptr, 10));
    if (rates.empty())
        rates = {1000, 2000, 5000, 10000, 20000, 50000};
    return Flood(std::string(argv[1]) == "server", seconds, rates);
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
