// The console program's application: the toolkit's event loop without a
// window, running the engine through ConsoleRun until the run is over.
#ifndef QUILLON_CLI_CLIAPP_H
#define QUILLON_CLI_CLIAPP_H

#include "../console/CliFiles.h"
#include "../console/CliOptions.h"
#include "../console/ConsoleRun.h"

#include <wx/app.h>

#include <atomic>
#include <memory>

class CliApp : public wxAppConsole
{
public:
    // What the run is to do, read and checked before the toolkit starts.
    static void Prepare(const CliOptions& options, const CliFiles& files);

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // Ends the run in order, as asked from outside (a signal, the console
    // closing); from the event loop's thread.
    void StopRun();
    // Whether the run is over, its files complete; from any thread.
    bool Finished() const { return m_finished; }

private:
    void OnRunFinished(int status);

    std::unique_ptr<ConsoleRun> m_run;
    int m_status = 0;
    std::atomic<bool> m_finished{false};
};

#endif
