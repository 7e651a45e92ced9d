// A stand-in for a screen reader during the benchmarks: it listens on the
// desktop's accessibility bus (AT-SPI) for text being inserted into and
// deleted from any program's text controls, as a screen reader does to
// announce new log lines, and counts what it is told. Listening is what
// makes a program's accessibility bridge send those events at all, so the
// program being measured pays what it would pay on such a desktop.
//
//   atspi_listener [--progress]
//                      prints "ready" once listening; on SIGTERM or SIGINT
//                      goes on until no event came for two seconds (or a
//                      minute at most), then prints its counts and ends;
//                      with --progress also prints the counts so far each
//                      time they change, at most every 50 ms (for tests,
//                      which wait until the listener has been told all)
//
// Printed: text_inserted, inserted_chars, text_deleted, deleted_chars,
// drain_s (how long events kept coming after it was told to stop: how far
// behind the program a screen reader would be) and apps (the programs seen
// on the bus, by name and process id).
#include <atspi/atspi.h>
#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

namespace {

const gint64 kQuietMicroseconds = gint64{2} * G_USEC_PER_SEC;
const gint64 kLongestDrainMicroseconds = gint64{60} * G_USEC_PER_SEC;

struct Counts
{
    long inserted = 0;
    long insertedChars = 0;
    long deleted = 0;
    long deletedChars = 0;
    gint64 lastEvent = 0;
    gint64 stopAsked = 0;
    std::map<int, std::string> apps;
};

Counts counts;

void NoteApplication(AtspiAccessible* app)
{
    const int pid = static_cast<int>(atspi_accessible_get_process_id(app, nullptr));
    if (counts.apps.count(pid) == 0) {
        gchar* name = atspi_accessible_get_name(app, nullptr);
        counts.apps[pid] = name ? name : "";
        g_free(name);
    }
}

void OnTextChanged(AtspiEvent* event, void* /*data*/)
{
    counts.lastEvent = g_get_monotonic_time();
    // The first event names the program that sends them, even one that has
    // ended before the bus was looked at.
    if (counts.inserted + counts.deleted == 0 && event->source) {
        AtspiAccessible* app = atspi_accessible_get_application(event->source, nullptr);
        if (app) {
            NoteApplication(app);
            g_object_unref(app);
        }
    }
    // detail2 is the length of the inserted or deleted text, in characters.
    const std::string type = event->type ? event->type : "";
    if (type.find(":insert") != std::string::npos) {
        ++counts.inserted;
        counts.insertedChars += event->detail2;
    } else if (type.find(":delete") != std::string::npos) {
        ++counts.deleted;
        counts.deletedChars += event->detail2;
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// The programs on the bus, asked every quarter second: proof that the
// measured program's bridge did come up. Its entry stays after it ends.
gboolean NoteApplications(gpointer /*data*/)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        NoteApplication(app);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return G_SOURCE_CONTINUE;
}

void PrintCounts()
{
    std::string apps;
    for (const auto& [pid, name] : counts.apps)
        apps += (apps.empty() ? "" : ",") + name + ":" + std::to_string(pid);
    const gint64 drainEnd = std::max(counts.lastEvent, counts.stopAsked);
    const double drain =
        counts.stopAsked ? static_cast<double>(drainEnd - counts.stopAsked) / G_USEC_PER_SEC : 0;
    std::printf("text_inserted=%ld inserted_chars=%ld text_deleted=%ld deleted_chars=%ld drain_s=%.1f "
                "apps=%s\n",
                counts.inserted, counts.insertedChars, counts.deleted, counts.deletedChars, drain,
                apps.empty() ? "none" : apps.c_str());
    std::fflush(stdout);
}

gboolean PrintProgress(gpointer /*data*/)
{
    static long printed = -1;
    const long now = counts.insertedChars + counts.deletedChars + counts.inserted + counts.deleted;
    if (now != printed) {
        printed = now;
        PrintCounts();
    }
    return G_SOURCE_CONTINUE;
}

gboolean CheckDrained(gpointer /*data*/)
{
    const gint64 now = g_get_monotonic_time();
    const gint64 since = std::max(counts.lastEvent, counts.stopAsked);
    if (now - since >= kQuietMicroseconds || now - counts.stopAsked >= kLongestDrainMicroseconds) {
        atspi_event_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean OnStop(gpointer /*data*/)
{
    if (counts.stopAsked == 0) {
        counts.stopAsked = g_get_monotonic_time();
        g_timeout_add(100, CheckDrained, nullptr);
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    const bool progress = argc > 1 && std::string(argv[1]) == "--progress";
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_listener: cannot reach the accessibility bus\n");
        return 1;
    }
    AtspiEventListener* listener = atspi_event_listener_new(OnTextChanged, nullptr, nullptr);
    for (const char* type : {"object:text-changed:insert", "object:text-changed:delete"}) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener, type, &error)) {
            std::fprintf(stderr, "atspi_listener: cannot listen for %s: %s\n", type,
                         error ? error->message : "no reason given");
            return 1;
        }
    }
    g_unix_signal_add(SIGTERM, OnStop, nullptr);
    g_unix_signal_add(SIGINT, OnStop, nullptr);
    g_timeout_add(250, NoteApplications, nullptr);
    if (progress)
        g_timeout_add(50, PrintProgress, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);

    atspi_event_main();

    NoteApplications(nullptr);
    PrintCounts();
    g_object_unref(listener);
    return 0;
}
