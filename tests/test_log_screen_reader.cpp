// What a screen reader is told about the log window: every character that
// goes into it. A stand-in screen reader (the benchmarks' listener) runs as
// a process of its own on the accessibility bus of the session this group
// runs in, and counts the text changes that this process's toolkit reports.
#include "Harness.h"
#include "logwin/LogFeed.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// What the listener has been told so far.
struct Told
{
    long insertions = 0;
    long insertedChars = 0;
    long deletions = 0;
    long deletedChars = 0;
};

// The listener, started with its progress lines going to a file.
class ScreenReader
{
public:
    explicit ScreenReader(const std::string& outPath)
        : m_outPath(outPath)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* const argv[] = {const_cast<char*>(QUILLON_ATSPI_LISTENER), const_cast<char*>("--progress"),
                              nullptr};
        if (posix_spawn(&m_pid, QUILLON_ATSPI_LISTENER, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ScreenReader()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool Ready() const { return Output().find("ready\n") != std::string::npos; }
    // The counts of its last complete progress line.
    Told SoFar() const
    {
        static const std::regex counts(
            "text_inserted=([0-9]+) inserted_chars=([0-9]+) text_deleted=([0-9]+) deleted_chars=([0-9]+)");
        const std::string out = Output();
        Told told;
        std::smatch last;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), counts); it != std::sregex_iterator();
             ++it)
            last = *it;
        if (!last.empty())
            told = {std::stol(last[1]), std::stol(last[2]), std::stol(last[3]), std::stol(last[4])};
        return told;
    }

private:
    std::string Output() const { return ReadFileBytes(m_outPath); }

    std::string m_outPath;
    pid_t m_pid = -1;
};

// Lines as a flood brings them: mostly short, every `longEvery`-th a line
// of several rows (none if 0), with characters beyond ASCII (one position
// each).
std::vector<wxString> Flood(int count, int longEvery)
{
    const wxString pattern = wxString::FromUTF8("0123456789 abc\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ");
    std::vector<wxString> lines;
    for (int i = 0; i < count; ++i) {
        const bool isLong = longEvery > 0 && i % longEvery == 0;
        const auto n = static_cast<size_t>(i);
        const size_t length = isLong ? 3 * LogFeed::kRowChars + 77 * n : 10 + (37 * n) % 2000;
        wxString line = wxString::Format("line %04d ", i);
        while (line.length() < length)
            line += pattern;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

class ScreenReaderTest : public CtrlWinTest
{
protected:
    void SetUp() override
    {
        CtrlWinTest::SetUp();
        reader = std::make_unique<ScreenReader>(dir->path() + "/screen_reader.txt");
        ASSERT_TRUE(PumpUntil([&] { return reader->Ready(); }, 20000)) << "the listener did not start";
        // It registered with the desktop; this process's toolkit learns of
        // it through the bus, some time later: until it has, lines go in
        // unannounced.
        wxStopWatch since;
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (since.Time() >= 100) {
                    wxLogMessage("is anyone listening?");
                    since.Start();
                }
                return reader->SoFar().insertedChars > 0 && !win->m_logWin->Busy();
            },
            20000))
            << "no text change reached the listener";
    }
    void TearDown() override
    {
        reader.reset();
        CtrlWinTest::TearDown();
    }

    std::unique_ptr<ScreenReader> reader;
};

namespace {

// The listener's counts once they stay put while the window is idle: what
// it was told of earlier lines has all arrived.
Told Settled(const ScreenReader& reader)
{
    Told last = reader.SoFar();
    EXPECT_TRUE(PumpUntil(
        [&] {
            PumpFor(300);
            const Told now = reader.SoFar();
            const bool settled =
                now.insertedChars == last.insertedChars && now.deletedChars == last.deletedChars;
            last = now;
            return settled;
        },
        20000));
    return last;
}

} // namespace

TEST_F(ScreenReaderTest, IsToldEveryCharacterOfAFloodOfLongAndShortLinesInFewInsertions)
{
    const struct
    {
        const char* name;
        std::vector<wxString> lines;
        size_t pumpEvery; // lines logged between turns of the event loop; 0: none
        size_t insertionsBelow;
    } floods[] = {
        // One insertion a row, or a line, would be many more than lines.
        {"long and short lines, the loop turning between", Flood(200, 5), 7, 200},
        // Short lines that come together go in together.
        {"a burst of short lines", Flood(300, 0), 0, 300 / 4},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        const Told before = Settled(*reader);
        const size_t shownBefore = LogText().length();
        const wxString linesBefore = win->m_logWin->Lines();
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < flood.lines.size(); ++i) {
            wxLogMessage("%s", flood.lines[i]);
            if (flood.pumpEvery > 0 && i % flood.pumpEvery == 0)
                PumpPending(); // as a socket's reads come between other events
        }
        // A few lines of each slice of time go in one by one: a loaded
        // machine that logs the flood slowly has more slices for them.
        const long slices = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count() /
            LogFeed::kSliceMs);
        const long insertionsBelow =
            static_cast<long>(flood.insertionsBelow) + slices * LogFeed::kLinesAtOnce;
        ASSERT_TRUE(PumpUntil([&] { return !win->m_logWin->Busy(); }, 60000));

        // Every line went in whole, in order.
        const wxArrayString lines = wxSplit(win->m_logWin->Lines().Mid(linesBefore.length()), '\n', '\0');
        ASSERT_EQ(lines.size(), flood.lines.size() + 1) << "and the empty rest after the last line feed";
        for (size_t i = 0; i < flood.lines.size(); ++i)
            ASSERT_EQ(lines[i].AfterFirst(' '), flood.lines[i]) << "line " << i;

        // The text area grew by every character of the lines, and of the
        // line feeds between their rows; the listener was told of each, once.
        const long inserted = static_cast<long>(LogText().length() - shownBefore);
        EXPECT_TRUE(PumpUntil(
            [&] { return reader->SoFar().insertedChars - before.insertedChars >= inserted; }, 60000));
        const Told after = Settled(*reader);
        EXPECT_EQ(after.insertedChars - before.insertedChars, inserted);
        EXPECT_EQ(after.deletedChars, before.deletedChars) << "nothing was dropped from the top";
        EXPECT_LT(after.insertions - before.insertions, insertionsBelow) << slices << " slices of time";
    }
}
