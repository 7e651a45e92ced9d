/*
 * Runs a child process and lets a test feed its standard input, poll for its exit and read its two
 * output files. The constructor leaves the pid and the pipe's write end in the object; Input lends
 * that descriptor to a writer thread, and Stop, which the destructor calls, kills, joins and
 * closes in that order. The pipe stays open until Stop, so the child sees no end of input after
 * the bytes given. On Windows the members do nothing and the pid stays -1.
 */
#include "OpenSslProcess.h"

#include "Peers.h"
#include "TlsTestFiles.h"

#include <chrono>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// How often a condition outside this process is asked again.
const std::chrono::milliseconds kPollInterval(5);

bool Before(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::steady_clock::now() < deadline;
}

std::chrono::steady_clock::time_point After(double seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

} // namespace

bool WaitForListener(int port, double seconds)
{
    const auto deadline = After(seconds);
    // Tries once even when `seconds` is 0. A probe that succeeds is closed again at once, so the
    // listener sees one short connection.
    do {
        if (Peer::ConnectTo(port).connected())
            return true;
        std::this_thread::sleep_for(kPollInterval);
    } while (Before(deadline));
    return false;
}

std::string OpenSslProcess::Out() const
{
    return ReadWhole(m_outPath);
}

std::string OpenSslProcess::Err() const
{
    return ReadWhole(m_errPath);
}

#ifdef _WIN32

OpenSslProcess::OpenSslProcess(const std::vector<std::string>& /*arguments*/, const std::string& folder,
                               const std::string& name)
    : m_outPath(folder + "/" + name + ".out"),
      m_errPath(folder + "/" + name + ".err")
{}

OpenSslProcess::~OpenSslProcess() = default;

void OpenSslProcess::Input(std::string /*bytes*/) {}

bool OpenSslProcess::Ended(double /*seconds*/, int& /*status*/)
{
    return false;
}

void OpenSslProcess::Stop() {}

#else

OpenSslProcess::OpenSslProcess(const std::vector<std::string>& arguments, const std::string& folder,
                               const std::string& name)
    : m_outPath(folder + "/" + name + ".out"),
      m_errPath(folder + "/" + name + ".err")
{
    int pipeEnds[2];
    // Close-on-exec keeps the child from holding the write end of its own input, which would hide
    // the end of input from it. The copy dup2 makes on descriptor 0 does not carry the flag and
    // survives.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // Built before the fork, since allocating in the child of a threaded process can deadlock.
    // argv points into these strings.
    std::vector<std::string> words{"openssl"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so that ending it ends all it started.
        setpgid(0, 0);
        const int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pipeEnds[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp("openssl", argv.data());
        // _exit skips the exit handlers and buffered output copied from the parent. A command that
        // cannot be run thus shows up in Ended as status 127.
        _exit(127);
    }
    close(pipeEnds[0]);
    m_input = pipeEnds[1];
    m_pid = pid;
}

OpenSslProcess::~OpenSslProcess()
{
    Stop();
}

void OpenSslProcess::Input(std::string bytes)
{
    if (m_input < 0 || m_writer.joinable())
        return;
    const int fd = m_input;
    m_writer = std::thread([fd, bytes = std::move(bytes)] {
        // A process that has ended makes the write fail instead of raising
        // SIGPIPE (which goes to the writing thread).
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    });
}

bool OpenSslProcess::Ended(double seconds, int& status)
{
    if (m_pid <= 0)
        return false;
    const auto deadline = After(seconds);
    do {
        int raw = 0;
        if (waitpid(m_pid, &raw, WNOHANG) == m_pid) {
            // Once reaped, the pid may be given to another process, so this keeps Stop from
            // signalling it.
            m_ended = true;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    } while (Before(deadline));
    return false;
}

void OpenSslProcess::Stop()
{
    if (m_pid > 0 && !m_ended) {
        kill(-m_pid, SIGKILL);
        // Reaches the child even if it has not yet made its own group, when the group kill finds
        // nothing.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // With the reader gone, a write still waiting fails.
    if (m_writer.joinable())
        m_writer.join();
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
    m_pid = -1;
}

#endif
