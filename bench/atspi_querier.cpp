// A second kind of accessibility client for the benchmarks: one that reads
// instead of listening. Every 50 ms it walks the accessible tree of every
// program on the desktop's accessibility bus (AT-SPI), as a screen reader's
// review mode or an inspector does: each object's role, name, states and
// children, and for each text control its length, its caret and the line
// at the caret, and its last 200 characters (the newest log line). It
// registers for no event, so the program measured sends none; what it pays
// is answering the questions, between its own work.
//
//   atspi_querier [INTERVAL_MS]
//                      prints "ready" once it reaches the bus; walks the
//                      tree every INTERVAL_MS (default 50) until SIGTERM or
//                      SIGINT, then prints its counts and ends
//
// Printed: rounds (walks finished), objects (visited in all), text_reads,
// longest_round_ms and mean_round_ms (a walk takes as long as the program
// takes to answer, so a program that holds its event loop shows here),
// last_chars (the longest text control's length at the last walk) and apps.
#include <atspi/atspi.h>
#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// A broken tree with a cycle must not hold a walk for ever.
const int kMaxDepth = 40;
const int kTailChars = 200;

struct Counts
{
    long rounds = 0;
    long objects = 0;
    long textReads = 0;
    gint64 longestRound = 0;
    gint64 allRounds = 0;
    long lastChars = 0;
    std::map<int, std::string> apps;
};

Counts counts;
GMainLoop* loop = nullptr;

// What a reader asks of a text control: how long it is, where the caret is,
// the line there, and the end of the text.
void ReadText(AtspiAccessible* object, long& longest)
{
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return;
    const int length = atspi_text_get_character_count(text, nullptr);
    const int caret = atspi_text_get_caret_offset(text, nullptr);
    AtspiTextRange* line =
        atspi_text_get_string_at_offset(text, std::max(0, caret), ATSPI_TEXT_GRANULARITY_LINE, nullptr);
    if (line)
        g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
    gchar* tail = atspi_text_get_text(text, std::max(0, length - kTailChars), length, nullptr);
    g_free(tail);
    longest = std::max(longest, static_cast<long>(length));
    ++counts.textReads;
    g_object_unref(text);
}

void Walk(AtspiAccessible* node, int depth, long& longest)
{
    if (depth > kMaxDepth)
        return;
    // A poll wants the program's answers, not the library's copies.
    atspi_accessible_clear_cache(node);
    ++counts.objects;
    const AtspiRole role = atspi_accessible_get_role(node, nullptr);
    g_free(atspi_accessible_get_name(node, nullptr));
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (states)
        g_object_unref(states);
    if (role == ATSPI_ROLE_TEXT)
        ReadText(node, longest);
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child)
            continue;
        Walk(child, depth + 1, longest);
        g_object_unref(child);
    }
}

gboolean Round(gpointer /*data*/)
{
    const gint64 start = g_get_monotonic_time();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    long longest = 0;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        const int pid = static_cast<int>(atspi_accessible_get_process_id(app, nullptr));
        if (counts.apps.count(pid) == 0) {
            gchar* name = atspi_accessible_get_name(app, nullptr);
            counts.apps[pid] = name ? name : "";
            g_free(name);
        }
        Walk(app, 0, longest);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    const gint64 took = g_get_monotonic_time() - start;
    ++counts.rounds;
    counts.allRounds += took;
    counts.longestRound = std::max(counts.longestRound, took);
    counts.lastChars = longest;
    return G_SOURCE_CONTINUE;
}

gboolean OnStop(gpointer /*data*/)
{
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    const long interval = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 50;
    if (interval <= 0) {
        std::fprintf(stderr, "usage: %s [INTERVAL_MS]\n", argv[0]);
        return 2;
    }
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_querier: cannot reach the accessibility bus\n");
        return 1;
    }
    loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, OnStop, nullptr);
    g_unix_signal_add(SIGINT, OnStop, nullptr);
    // A walk runs to its end before the next is timed: a slow program makes
    // fewer walks, as it would for a person reviewing it.
    g_timeout_add(static_cast<guint>(interval), Round, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(loop);

    std::string apps;
    for (const auto& [pid, name] : counts.apps)
        apps += (apps.empty() ? "" : ",") + name + ":" + std::to_string(pid);
    std::printf(
        "rounds=%ld objects=%ld text_reads=%ld longest_round_ms=%.0f mean_round_ms=%.1f last_chars=%ld "
        "apps=%s\n",
        counts.rounds, counts.objects, counts.textReads, counts.longestRound / 1000.0,
        counts.rounds ? counts.allRounds / 1000.0 / counts.rounds : 0.0, counts.lastChars,
        apps.empty() ? "none" : apps.c_str());
    std::fflush(stdout);
    g_main_loop_unref(loop);
    return 0;
}
