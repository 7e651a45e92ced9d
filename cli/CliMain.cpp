// The console program's entry point: the command line and the files it
// names are read and checked first, then the toolkit runs the engine.
#include "CliApp.h"

#include <cstdio>
#include <string>
#include <vector>

#ifdef __WINDOWS__
#include "../console/WindowsConsole.h"
#else
#include <csignal>
#endif

namespace {

void Print(const std::string& out, const std::string& err)
{
#ifdef __WINDOWS__
    WriteStandardOutput(out);
    WriteStandardError(err);
#else
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
#endif
}

std::vector<std::string> Arguments(int argc, char** argv)
{
#ifdef __WINDOWS__
    (void)argc;
    (void)argv;
    return CommandLineArguments();
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    const CliCommand command = ReadCliCommandLine(Arguments(argc, argv));
    Print(command.out, command.err);
    if (!command.run)
        return command.status;
    CliFiles files;
    std::string problems;
    if (!ReadCliFiles(command.options, files, problems)) {
        Print("", problems);
        return kCliUsage;
    }
#ifndef __WINDOWS__
    // A reader of standard output that goes away must not end the run
    // before its files are finished; the log says what it could not write.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    CliApp::Prepare(command.options, files);
    return wxEntry(argc, argv);
}
