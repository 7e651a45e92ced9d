// The event loop of a program without a window, run by tests until what
// they wait for has happened.
#ifndef QUILLON_TESTS_CONSOLELOOP_H
#define QUILLON_TESTS_CONSOLELOOP_H

#include <functional>

// Runs the active event loop (sockets, timers, queued calls, delayed
// deletions) until `done` holds or `timeoutMs` passes; whether it holds.
bool LoopUntil(const std::function<bool()>& done, int timeoutMs = 5000);

#endif
