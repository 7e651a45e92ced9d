// The peers of the console program's benchmarks, and their checks: POSIX
// sockets, OpenSSL for TLS, and files; no toolkit, so that the peer costs the
// same whichever program it measures (quillon-cli, socat, the window).
//
//   stream_peer send PORT MB              connects to 127.0.0.1:PORT (trying
//                                         for 20 s), sends MB megabytes of the
//                                         flood's pattern in 64 kB writes,
//                                         shuts its side down and waits for the
//                                         receiver to close: then every byte
//                                         has been taken
//   stream_peer send-tls PORT MB          the same over TLS (the server's
//                                         certificate not checked), ending
//                                         with the TLS close
//   stream_peer handshakes PORT N         N TLS connections one after another,
//                                         each a new session: connect,
//                                         handshake, TLS close, close
//   stream_peer modbus PORT N             a Modbus TCP client: N requests back
//                                         to back, each with its own
//                                         transaction number, and their answers
//   stream_peer pattern FILE MB           writes the pattern's MB megabytes to
//                                         FILE, for a sender of another program
//   stream_peer check-raw FILE MB         FILE holds the pattern's MB megabytes
//   stream_peer check-records FILE MB     FILE (log_messages.txt) holds them,
//                                         one "DATE ; BLOCK" record a block
//
// Each prints one line of figures, and exits 1 when a byte or an answer is
// missing, doubled or out of place.
#include "ModbusFrames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Printable bytes from '!' to '~': no blank, so " ; " (the record's
// separator) and a line feed never occur in them.
char PatternByte(size_t at)
{
    return static_cast<char>('!' + (at * 31 + at / 997) % 94);
}

size_t Bytes(long megabytes)
{
    return static_cast<size_t>(megabytes) * 1000 * 1000;
}

int ConnectWithin(int port, double seconds)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        close(fd);
        if (Clock::now() >= until) {
            std::fprintf(stderr, "nothing listens on 127.0.0.1:%d\n", port);
            std::exit(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a process starting, not a test's sync
    }
}

int Send(int port, long megabytes)
{
    const size_t total = Bytes(megabytes);
    // One period of the pattern's offsets is not a multiple of the buffer, so
    // the buffer is filled at every write from where the stream stands.
    std::string buffer(1 << 16, '\0');
    const int fd = ConnectWithin(port, 20);
    const auto start = Clock::now();
    for (size_t sent = 0; sent < total;) {
        const size_t n = std::min(buffer.size(), total - sent);
        for (size_t i = 0; i < n; ++i)
            buffer[i] = PatternByte(sent + i);
        for (size_t at = 0; at < n;) {
            const ssize_t w = send(fd, buffer.data() + at, n - at, MSG_NOSIGNAL);
            if (w <= 0) {
                std::perror("send");
                return 1;
            }
            at += static_cast<size_t>(w);
        }
        sent += n;
    }
    const auto written = Clock::now();
    shutdown(fd, SHUT_WR);
    char sink[256];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    const auto closed = Clock::now();
    close(fd);
    std::printf("mode=send MB=%ld handed_over_s=%.2f until_closed_s=%.2f MBps=%.1f\n", megabytes,
                Seconds(start, written), Seconds(start, closed), total / 1e6 / Seconds(start, closed));
    return 0;
}

// A client context: TLS 1.2 or later, the server's certificate taken as it
// comes (a benchmark measures the work, not the trust).
SSL_CTX* ClientContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return context;
}

// A TLS session over a connection to 127.0.0.1:PORT, its handshake done;
// nullptr (said on standard error) when it failed.
SSL* OpenTls(SSL_CTX* context, int port, double seconds)
{
    const int fd = ConnectWithin(port, seconds);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        close(fd);
        return nullptr;
    }
    return ssl;
}

void CloseTls(SSL* ssl)
{
    const int fd = SSL_get_fd(ssl);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
}

int SendTls(int port, long megabytes)
{
    const size_t total = Bytes(megabytes);
    std::string buffer(1 << 16, '\0');
    SSL_CTX* const context = ClientContext();
    SSL* const ssl = OpenTls(context, port, 20);
    if (!ssl)
        return 1;
    const int fd = SSL_get_fd(ssl);
    const auto start = Clock::now();
    for (size_t sent = 0; sent < total;) {
        const size_t n = std::min(buffer.size(), total - sent);
        for (size_t i = 0; i < n; ++i)
            buffer[i] = PatternByte(sent + i);
        if (SSL_write(ssl, buffer.data(), static_cast<int>(n)) != static_cast<int>(n)) {
            ERR_print_errors_fp(stderr);
            return 1;
        }
        sent += n;
    }
    const auto written = Clock::now();
    SSL_shutdown(ssl);
    shutdown(fd, SHUT_WR);
    char sink[256];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    const auto closed = Clock::now();
    SSL_free(ssl);
    close(fd);
    SSL_CTX_free(context);
    std::printf("mode=send-tls MB=%ld handed_over_s=%.2f until_closed_s=%.2f MBps=%.1f\n", megabytes,
                Seconds(start, written), Seconds(start, closed), total / 1e6 / Seconds(start, closed));
    return 0;
}

// A server that takes one client at a time listens again after each: the
// next connection may find the port closed for a moment, or be dropped with
// the listening socket it waited on, and tries again (counted).
int Handshakes(int port, long count)
{
    SSL_CTX* const context = ClientContext();
    long retries = 0;
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i) {
        SSL* ssl = nullptr;
        for (int attempt = 0; !ssl && attempt < 100; ++attempt) {
            ssl = OpenTls(context, port, 5);
            retries += ssl ? 0 : 1;
        }
        if (!ssl) {
            std::fprintf(stderr, "handshake %ld failed 100 times\n", i + 1);
            return 1;
        }
        CloseTls(ssl);
    }
    const double seconds = Seconds(start, Clock::now());
    SSL_CTX_free(context);
    std::printf("mode=handshakes N=%ld s=%.2f per_s=%.1f retries=%ld\n", count, seconds, count / seconds,
                retries);
    return 0;
}

// The requests and answers of bench/reply_rules.cpp, whose rules file is
// bench/modbus_rules.txt: one thread sends them all at once while this one
// reads the answers and notes the longest gap between two.
int Modbus(int port, long requests)
{
    std::string all;
    std::string expected;
    for (long t = 0; t < requests; ++t) {
        all += ModbusRequest(static_cast<unsigned>(t * 7 + 1));
        expected += ModbusAnswer(static_cast<unsigned>(t * 7 + 1));
    }
    const int fd = ConnectWithin(port, 20);
    const auto started = Clock::now();
    std::thread sender([&] {
        for (size_t at = 0; at < all.size();) {
            const ssize_t n = send(fd, all.data() + at, all.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += static_cast<size_t>(n);
        }
    });
    timeval limit{30, 0}; // a stand-in that stopped answering ends the run
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string got;
    double longestGapMs = 0;
    auto last = Clock::now();
    char buffer[65536];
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
    const auto finished = Clock::now();
    sender.join();
    close(fd);
    const bool inOrder = got == expected;
    std::printf(
        "mode=modbus requests=%ld answers=%zu seconds=%.2f longest_gap_ms=%.1f every_answer_in_order=%s\n",
        requests, got.size() / 13, Seconds(started, finished), longestGapMs, inOrder ? "yes" : "NO");
    return inOrder ? 0 : 1;
}

// Compares what a file holds, piece by piece, with the pattern's stream.
class PatternCheck
{
public:
    explicit PatternCheck(size_t total)
        : m_total(total)
    {}
    void Take(const char* data, size_t n)
    {
        for (size_t i = 0; i < n && m_good; ++i)
            m_good = m_at + i < m_total && data[i] == PatternByte(m_at + i);
        m_at += n;
    }
    bool Complete() const { return m_good && m_at == m_total; }
    size_t Taken() const { return m_at; }

private:
    size_t m_total;
    size_t m_at = 0;
    bool m_good = true;
};

int WritePattern(const char* path, long megabytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string chunk(1 << 16, '\0');
    const size_t total = Bytes(megabytes);
    for (size_t at = 0; at < total && out;) {
        const size_t n = std::min(chunk.size(), total - at);
        for (size_t i = 0; i < n; ++i)
            chunk[i] = PatternByte(at + i);
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        at += n;
    }
    out.close();
    return out ? 0 : 1;
}

int CheckRaw(const char* path, long megabytes)
{
    std::ifstream in(path, std::ios::binary);
    PatternCheck check(Bytes(megabytes));
    std::string chunk(1 << 20, '\0');
    while (in.read(&chunk[0], static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
        check.Take(chunk.data(), static_cast<size_t>(in.gcount()));
    std::printf("mode=check-raw bytes=%zu every_byte_in_order=%s\n", check.Taken(),
                check.Complete() ? "yes" : "NO");
    return check.Complete() ? 0 : 1;
}

int CheckRecords(const char* path, long megabytes)
{
    std::ifstream in(path, std::ios::binary);
    PatternCheck check(Bytes(megabytes));
    size_t records = 0;
    size_t longest = 0;
    bool wellFormed = true;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" ; ");
        if (at == std::string::npos) {
            wellFormed = false;
            continue;
        }
        ++records;
        longest = std::max(longest, line.size() - at - 3);
        check.Take(line.data() + at + 3, line.size() - at - 3);
    }
    const bool good = wellFormed && check.Complete();
    std::printf("mode=check-records records=%zu longest_block=%zu bytes=%zu every_byte_in_order=%s\n",
                records, longest, check.Taken(), good ? "yes" : "NO");
    return good ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 3 ? argv[1] : "";
    const long amount = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    if (amount > 0) {
        if (mode == "send")
            return Send(std::atoi(argv[2]), amount);
        if (mode == "send-tls")
            return SendTls(std::atoi(argv[2]), amount);
        if (mode == "handshakes")
            return Handshakes(std::atoi(argv[2]), amount);
        if (mode == "modbus")
            return Modbus(std::atoi(argv[2]), amount);
        if (mode == "pattern")
            return WritePattern(argv[2], amount);
        if (mode == "check-raw")
            return CheckRaw(argv[2], amount);
        if (mode == "check-records")
            return CheckRecords(argv[2], amount);
    }
    std::fprintf(stderr,
                 "usage: %s send PORT MB | send-tls PORT MB | handshakes PORT N | modbus PORT N | pattern "
                 "FILE MB | check-raw FILE MB | check-records FILE "
                 "MB\n",
                 argv[0]);
    return 2;
}
