// Under Wine every window hangs from a desktop that a process of Wine's own
// (its explorer) makes when the first program of a session asks for one.
// When that process fails to start, no window at all can be made, and every
// test of the run would fail for a reason that is not the program's.
#ifndef QUILLON_TESTS_DESKTOPCHECK_H
#define QUILLON_TESTS_DESKTOPCHECK_H

// The status a test program ends with when it cannot make a window; the
// runner under Wine (run_under_wine.sh) then starts the session again.
constexpr int kNoDesktopStatus = 75;

// Makes and destroys a hidden top-level window. When that fails, says so
// on standard error and ends the process with kNoDesktopStatus.
void EndUnlessAWindowCanBeMade();

#endif
