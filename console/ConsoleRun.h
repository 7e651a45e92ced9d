// The console program's front end of the engine: it takes the role the
// command line names, sends what it names as soon as there is a peer,
// answers by its rules, and ends when the command line says (--for,
// --expect) or when asked to (a signal), always finishing the files first.
#ifndef QUILLON_CONSOLE_CONSOLERUN_H
#define QUILLON_CONSOLE_CONSOLERUN_H

#include "CliFiles.h"
#include "CliOptions.h"

#include "../engine/Engine.h"
#include "../replies/ReplyMatcher.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>

class ConsoleRun : public wxEvtHandler, private EngineReports
{
public:
    // Told once, with the exit status, when the run is over and its files
    // are complete.
    using Finished = std::function<void(int status)>;

    ConsoleRun(CliOptions options, CliFiles files, Finished finished);
    ~ConsoleRun() override;

    // Starts the role; a role that cannot start ends the run at once.
    void Start();
    // Ends the run as asked from outside (Ctrl+C, SIGTERM). While it is
    // ending, a further request changes nothing: the files are finished.
    void Stop();
    bool Ending() const { return m_ending; }

    Engine& GetEngine() { return m_engine; }

private:
    // EngineReports.
    void Status(const wxString& text) override;
    void Box(const wxString& text, BoxKind kind) override;
    void TickWorkChanged() override;
    void PeerReady() override;
    void Received(const std::string& block, bool datagram) override;
    void ConnectionEnded() override;
    void RoleFailed() override;

    // The status the run ends with, as things stand.
    int Outcome() const;
    // Closes the connection, then saves (--save) and closes the log file,
    // then tells `m_finished`.
    void End(int status);
    void Save();
    void Finish(int status);
    void OnTick(wxTimerEvent& event);
    void OnTimeUp(wxTimerEvent& event);
    void OnSaveLines(wxTimerEvent& event);

    CliOptions m_options;
    Finished m_finished;
    Engine m_engine;
    wxTimer m_tick;
    wxTimer m_timeUp;
    wxTimer m_saveLines;
    CliFiles m_files;
    ReplyMatcher m_expect;  // matches nothing when there is no --expect
    bool m_reached = false; // a peer was there at some time
    bool m_met = false;     // --expect was met
    bool m_ending = false;
    int m_status = kCliDone;
};

#endif
