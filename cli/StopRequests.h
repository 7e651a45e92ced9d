// What asks the console program to end from outside: Ctrl+C and SIGTERM on
// Linux; Ctrl+C, Ctrl+Break, closing the console, logging off and shutting
// down on Windows. Each is handed to the event loop, which ends the run in
// order; the files are finished before the process goes.
#ifndef QUILLON_CLI_STOPREQUESTS_H
#define QUILLON_CLI_STOPREQUESTS_H

class CliApp;

// Catches the requests for `app` from now on.
void CatchStopRequests(CliApp& app);
// The run is over and its files complete: a request that waits for that
// (the console closing, on Windows) may let the process go.
void NoteRunFinished();

#endif
