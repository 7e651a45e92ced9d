// Saving benchmark: the client role's received blocks saved to a file the
// way "Save received messages" saves them once its dialogs are answered,
// with the window live meanwhile. Reports the time until the file is
// complete in its place (what Exit waits for at most), the time until
// saving is over (every "saving:" line logged too), the longest stall of
// the event loop, and whether the file holds every byte.
//
//   save_received <entries> [folder]   save <entries> blocks of 100 to 2047
//                                      bytes, to a file in [folder] (the
//                                      working directory by default)
//   save_received pieces <entries> <folder> <bytes>
//                                      the same file's bytes written plainly,
//                                      <bytes> per write call, then synced:
//                                      what the disk itself does
//
// Exits non-zero when the file does not hold exactly what was saved.
#include "BenchCommon.h"

#include "files/SaveFile.h"
#include "tests/ReceivedContents.h"

#include <fcntl.h>
#include <unistd.h>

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

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Save(long count, const std::filesystem::path& folder)
{
    BenchWin* win = BenchWin::Start();
    std::string expected;
    Fill(win->m_rcvQueue, Blocks(count, expected));
    const std::string path = (folder / "received.txt").string();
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
    double writtenSecs = 0;
    while (win->SavingReceivedMessages()) {
        RunLoopOnce();
        if (writtenSecs == 0 && !win->SaveStillWriting())
            writtenSecs = Seconds(start, Clock::now());
        if (Seconds(start, Clock::now()) > 600) {
            std::fprintf(stderr, "saving is not over after 600 s\n");
            break;
        }
    }
    const double secs = Seconds(start, Clock::now());
    if (writtenSecs == 0)
        writtenSecs = secs;
    const double stall = stalls.LongestMs();

    const std::string saved = ReadAll(path);
    const bool whole = saved == expected && win->m_rcvQueue.Empty();
    std::printf(
        "mode=save entries=%ld MB=%.1f written_s=%.2f seconds=%.2f start_ms=%.1f longest_stall_ms=%.0f "
        "file_bytes=%zu lossless=%s peak_rss_MB=%.1f\n",
        count, expected.size() / 1e6, writtenSecs, secs, handlerMs, stall, saved.size(), whole ? "yes" : "NO",
        PeakMemoryMb());
    return whole ? 0 : 1;
}

// The same bytes, `piece` bytes per write call, synced once at the end.
int WritePieces(long count, const std::filesystem::path& folder, size_t piece)
{
    std::string expected;
    Blocks(count, expected);
    const std::string path = (folder / "pieces.txt").string();
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (size_t at = 0; written && at < expected.size(); at += piece) {
        const size_t size = std::min(piece, expected.size() - at);
        written = write(fd, expected.data() + at, size) == static_cast<ssize_t>(size);
    }
    written = written && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    const double secs = Seconds(start, Clock::now());
    const bool whole = written && ReadAll(path) == expected;
    std::printf("mode=pieces entries=%ld MB=%.1f piece_bytes=%zu seconds=%.2f MBps=%.2f lossless=%s\n", count,
                expected.size() / 1e6, piece, secs, expected.size() / 1e6 / secs, whole ? "yes" : "NO");
    return whole ? 0 : 1;
}

int Main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "pieces")
        return WritePieces(std::strtol(argv[2], nullptr, 10), argv[3], std::strtoul(argv[4], nullptr, 10));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <entries> [folder] | pieces <entries> <folder> <bytes>\n", argv[0]);
        return 2;
    }
    return Save(std::strtol(argv[1], nullptr, 10),
                argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::current_path());
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmark(argc, argv, Main);
}
