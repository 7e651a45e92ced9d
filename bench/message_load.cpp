// Message-file benchmark: loading a large generated file (the time until
// the list is logged, and how much of it is the log window's own appending),
// and the pace of sending the queue against its designed 10 ms per message.
//
//   message_load load <lines>      load a generated file of <lines> lines
//   message_load send <messages>   send <messages> queued messages to a local client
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

    // The whole load as the menu command does it, until the list is logged.
    auto start = Clock::now();
    win->LoadMessageFile("messages.txt");
    const double total = Seconds(start, Clock::now());
    const size_t loaded = win->m_sendQueue.size();

    // Parsing and queueing alone.
    start = Clock::now();
    MessageQueue queue;
    std::vector<std::string> invalid;
    CtrlWin::ParseMessageFile(content, queue, invalid);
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

    std::printf("mode=load lines=%ld loaded=%zu invalid=%zu total_s=%.3f parse_s=%.4f "
                "parse_share=%.1f%% log_only_s=%.3f log_share=%.1f%% peak_rss_MB=%.1f\n",
                lines, loaded, invalid.size(), total, parse, 100 * parse / total, logging,
                100 * logging / total, PeakMemoryMb());
    return loaded == queue.size() ? 0 : 1;
}

int Send(long messages)
{
    BenchWin* win = BenchWin::Start();
    const int port = FreePort();
    win->m_serverPortText->SetValue(wxString::Format("%d", port));
    win->Click(ID_BUTTON_CONNECT);

    std::atomic<size_t> received{0};
    std::atomic<bool> stop{false};
    std::thread client([&] {
        const int fd = ConnectToLoopback(port);
        char buffer[65536];
        while (!stop) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received += static_cast<size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
    });
    while (!win->m_serverHasClient)
        RunLoopOnce();

    for (long i = 0; i < messages; ++i)
        win->m_sendQueue.push_back(i % 2 ? "\"a message of some length\"" : "0x41 66 0x43 10");
    const auto start = Clock::now();
    wxCommandEvent send(wxEVT_MENU, ID_MENU_SEND_QUEUE);
    win->GetEventHandler()->ProcessEvent(send);
    const double secs = Seconds(start, Clock::now());
    stop = true;
    client.join();
    std::printf("mode=send messages=%ld seconds=%.2f ms_per_message=%.2f designed_ms=10 "
                "bytes_received=%zu\n",
                messages, secs, 1000 * secs / messages, received.load());
    return 0;
}

int Main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s load <lines> | send <messages>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const long amount = std::strtol(argv[2], nullptr, 10);
    if (mode == "load")
        return Load(amount);
    if (mode == "send")
        return Send(amount);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
