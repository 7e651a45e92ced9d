// The real program started as a separate process, with the arguments and
// environment a test chooses and its output kept in files.
#ifndef QUILLON_TESTS_PROGRAM_H
#define QUILLON_TESTS_PROGRAM_H

#include <functional>
#include <string>
#include <vector>

// Polls `done` every few milliseconds until it holds or `seconds` pass.
bool WaitFor(const std::function<bool()>& done, double seconds = 10);

// This process's environment ("NAME=value" each) without the variables
// named in `removed`, followed by `added`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added = {});

class Program
{
public:
    // Starts QUILLON_BINARY in `workDir`; its standard output and error go to
    // files there.
    explicit Program(const std::string& workDir, const std::vector<std::string>& arguments = {},
                     const std::vector<std::string>& environment = EnvironmentWith({}));
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }

    // Asks the process to end as a user or a service manager would:
    // SIGTERM on POSIX systems, Ctrl+Break on Windows.
    void Terminate();
    // Waits for the process to end; its exit status, or -1 if it did not
    // end in time or was killed by a signal.
    int ExitStatus(double seconds = 10);
    // What it has written so far.
    std::string Out() const;
    std::string Err() const;

private:
    std::string m_outPath;
    std::string m_errPath;
    int m_pid = -1;
#ifdef _WIN32
    void* m_process = nullptr; // the process's handle
#endif
    bool m_exited = false;
    int m_exitStatus = -1;
};

#endif
