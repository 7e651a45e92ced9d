// What asks the console program to end from outside: Ctrl+C and SIGTERM on
// Linux; Ctrl+C, Ctrl+Break, closing the console, logging off and shutting
// down on Windows. Each is handed to the event loop, which ends the run in
// order; the files are finished before the process goes.
#ifndef QUILLON_CLI_STOPREQUESTS_H
#define QUILLON_CLI_STOPREQUESTS_H

#include <wx/app.h>

#include <functional>

// Catches the requests from now on: `stop` runs on the event loop's thread
// of `app` for each; `finished` tells, from any thread, whether the run is
// over and its files complete.
void CatchStopRequests(wxAppConsole& app, std::function<void()> stop, std::function<bool()> finished);
// The run is over: a request that waits for that (the console closing, on
// Windows) may let the process go.
void NoteRunFinished();

#endif
