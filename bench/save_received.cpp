// Saving benchmark: the client role's received blocks saved to a file the
// way "Save received messages" saves them once its dialogs are answered,
// with the window live meanwhile. Reports the time until saving is over
// (the file written and synced, every "saving:" line logged), the longest
// stall of the event loop, and whether the file holds every byte.
//
//   save_received <entries>    save <entries> blocks of 100 to 2047 bytes
//
// Exits non-zero when the file does not hold exactly what was saved.
#include "BenchCommon.h"

#include "files/SaveFile.h"
#include "tests/ReceivedContents.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Blocks as the client role queues them: 100 to 2047 bytes each, sizes and
// bytes from a fixed sequence, printable and without line feeds so that the
// saved file can be compared line by line.
MessageQueue Blocks(long count, std::string& expected)
{
    MessageQueue blocks;
    unsigned long state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<unsigned>(state >> 33);
    };
    for (long i = 0; i < count; ++i) {
        std::string block(100 + next() % (2047 - 100 + 1), ' ');
        for (char& byte : block)
            byte = static_cast<char>('!' + next() % 94);
        expected += block;
        expected += kTextLineEnd;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

int Save(long count)
{
    BenchWin* win = BenchWin::Start();
    std::string expected;
    Fill(win->m_rcvQueue, Blocks(count, expected));
    const std::string path = (std::filesystem::current_path() / "received.txt").string();
    SaveFile file;
    if (!file.Open(path)) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return 2;
    }
    // Whatever start-up left for the loop is done before the clock starts.
    for (int i = 0; i < 20; ++i)
        RunLoopOnce();

    StallProbe stalls;
    const auto start = Clock::now();
    win->StartSaving(file, path);
    const double handlerMs = 1000 * Seconds(start, Clock::now());
    while (win->SavingReceivedMessages()) {
        RunLoopOnce();
        if (Seconds(start, Clock::now()) > 600) {
            std::fprintf(stderr, "saving is not over after 600 s\n");
            break;
        }
    }
    const double secs = Seconds(start, Clock::now());
    const double stall = stalls.LongestMs();

    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool whole = saved == expected && win->m_rcvQueue.Empty();
    std::printf("mode=save entries=%ld MB=%.1f seconds=%.2f start_ms=%.1f longest_stall_ms=%.0f "
                "file_bytes=%zu lossless=%s peak_rss_MB=%.1f\n",
                count, expected.size() / 1e6, secs, handlerMs, stall, saved.size(), whole ? "yes" : "NO",
                PeakMemoryMb());
    return whole ? 0 : 1;
}

int Main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <entries>\n", argv[0]);
        return 2;
    }
    return Save(std::strtol(argv[1], nullptr, 10));
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
