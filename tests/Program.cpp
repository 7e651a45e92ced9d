/*
 * Starts a separate process with its output sent to two files, then asks it to stop, collects its
 * exit status or kills it. The process handling is written twice, for Windows and for POSIX, while
 * the polling, the environment list and the reading of output are shared. The constructor sets
 * m_pid when the start succeeds, so started() is to be checked before the other calls. ExitStatus
 * sets m_exited once it has collected the end, and from then on neither Terminate nor the
 * destructor signals the process.
 */
#include "Program.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
// The C runtime's own name for the array, so that EnvironmentWith reads the same on both systems.
#define environ _environ
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this array.
extern char** environ;
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps line ends as they were written. A file that cannot be opened reads as an
    // empty string, the same as one with nothing in it yet.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
std::wstring Wide(const std::string& text)
{
    // The first call only measures and the second converts. The length is passed explicitly, so no
    // closing zero is counted: the two UTF-8 bytes of "é" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Each word quoted as the C runtime reads a command line back: a quote
// inside is escaped with a backslash, and the backslashes just before a
// quote (or the closing one) are doubled.
std::wstring Quoted(const std::wstring& word)
{
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows whether they stand before a quote.
    // The word a\"b has one before its quote, so 2 * 1 + 1 = 3 are written and the result is
    // "a\\\"b".
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// The program's name and the arguments as one command line.
std::wstring CommandLine(const std::vector<std::string>& words)
{
    std::wstring line;
    for (const std::string& word : words)
        line += (line.empty() ? L"" : L" ") + Quoted(Wide(word));
    return line;
}

// The form CreateProcessW takes: each "NAME=value" ended by a zero, then
// one more zero.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment)
{
    std::wstring block;
    for (const std::string& variable : environment)
        block += Wide(variable) + L'\0';
    return block + L'\0';
}

// Shared every way: under Wine the standard error handle stays open
// somewhere after the program has ended (seen after --help), which must not
// stop the next start from making the file again.
HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
// The C form that posix_spawn takes: pointers into `strings`, then null.
std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    // The pointers lead into the strings' own buffers, so `strings` must stay alive and unchanged
    // for as long as the result is used.
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}
#endif

} // namespace

bool WaitFor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // Once `done` has held it is not asked again, which the POSIX ExitStatus depends on: its
    // waitpid can collect the child a single time.
    while (!done()) {
        // Asked once more after the deadline, in case the condition came true during the last
        // sleep.
        if (Clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        bool keep = true;
        // The "=" is part of the comparison, so removing "PATH" compares five characters and keeps
        // "PATHEXT=...". To replace a variable, name it in `removed` and give its new value in
        // `added`; duplicates are not looked for.
        for (const std::string& name : removed)
            keep = keep && variable.compare(0, name.size() + 1, name + "=") != 0;
        if (keep)
            environment.push_back(variable);
    }
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

#ifdef _WIN32
Program::Program(const std::string& workDir, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment)
    : m_outPath(workDir + "/quillon.out"),
      m_errPath(workDir + "/quillon.err")
{
    std::vector<std::string> words{QUILLON_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = CommandLine(words);
    std::wstring block = EnvironmentBlock(environment);
    const HANDLE out = InheritableFile(m_outPath);
    const HANDLE err = InheritableFile(m_errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // A group of its own, so that Terminate can send it Ctrl+Break alone.
    if (CreateProcessW(Wide(QUILLON_BINARY).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(),
                       Wide(workDir).c_str(), &startup, &process)) {
        // The process handle is kept for waiting and for the exit code; the thread handle has no
        // further use.
        m_pid = static_cast<int>(process.dwProcessId);
        m_process = process.hProcess;
        CloseHandle(process.hThread);
    }
    // The child has inherited its own handles to the files, so these can go whether or not the
    // start succeeded.
    CloseHandle(out);
    CloseHandle(err);
}

Program::~Program()
{
    if (m_process && !m_exited) {
        // TerminateProcess returns before the process is gone, hence the wait. If it had already
        // ended unnoticed, the wait returns at once.
        TerminateProcess(m_process, 255);
        WaitForSingleObject(m_process, INFINITE);
    }
    if (m_process)
        CloseHandle(m_process);
}

void Program::Terminate()
{
    // The process id also names the group, because the process was started as the first of a new
    // one.
    if (m_process && !m_exited)
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(m_pid));
}

int Program::ExitStatus(double seconds)
{
    // A wait of 0 ms just asks whether the process has ended. After a timeout m_exited stays
    // false, so a later call can wait again; after an end the stored status is returned without
    // waiting.
    if (!m_exited && m_process &&
        WaitFor([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, seconds)) {
        DWORD status = 0;
        GetExitCodeProcess(m_process, &status);
        m_exited = true;
        m_exitStatus = static_cast<int>(status);
    }
    return m_exitStatus;
}
#else
Program::Program(const std::string& workDir, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment)
    : m_outPath(workDir + "/quillon.out"),
      m_errPath(workDir + "/quillon.err")
{
    std::vector<std::string> argvStrings{QUILLON_BINARY};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    // A copy, since posix_spawn takes pointers to non-const characters and `environment` is const.
    std::vector<std::string> envStrings = environment;
    const std::vector<char*> argv = NullTerminated(argvStrings);
    const std::vector<char*> envp = NullTerminated(envStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added, so the output files are
    // opened after the change of folder. Their paths already contain workDir, which therefore has
    // to be absolute.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), flags, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), flags, 0600);
    pid_t pid = -1;
    // The result is an error number, 0 for success; on failure m_pid stays -1 and started() is
    // false.
    if (posix_spawn(&pid, QUILLON_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program()
{
    if (m_pid > 0 && !m_exited) {
        // SIGKILL cannot be caught, so the wait that follows ends; it also collects the child,
        // which would otherwise remain as a zombie. Once a child has been collected its pid may be
        // given to another process, which is why m_exited is checked first.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void Program::Terminate()
{
    if (m_pid > 0 && !m_exited)
        kill(m_pid, SIGTERM);
}

int Program::ExitStatus(double seconds)
{
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs and its pid once it has ended,
    // which is when `status` is filled in.
    if (!m_exited && WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, seconds)) {
        m_exited = true;
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return m_exitStatus;
}
#endif

std::string Program::Out() const
{
    return ReadWhole(m_outPath);
}

std::string Program::Err() const
{
    return ReadWhole(m_errPath);
}
