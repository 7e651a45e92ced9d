// The toolkit's own event loop, run as the program runs it, for tests and
// benchmarks that must see what the program sees: under GTK, queued events
// (socket notices among them) are handled only when nothing else is to do,
// after the windows are laid out and drawn.
#ifndef QUILLON_TESTS_TOOLKITLOOP_H
#define QUILLON_TESTS_TOOLKITLOOP_H

#include <functional>

// Runs the loop until `done` holds (asked every 10 ms) or `timeoutMs`
// passes; returns whether `done` holds.
bool RunToolkitLoopUntil(const std::function<bool()>& done, int timeoutMs);

// A time-out for a loop that is to run until `done`, however long: a day.
const int kNoTimeLimitMs = 24 * 3600 * 1000;

#endif
