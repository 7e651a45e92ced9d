/*
 * Turns the argument list into an outcome and prints nothing itself; the caller writes the two
 * texts and acts on the action. ReadCommandLine returns at the first argument that is not the "--"
 * ending the options, so nothing after that one is looked at. Help and version carry status 0 and
 * text for standard output, refusals status 2 and text for standard error.
 */
#include "CommandLine.h"

#include <utility>

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0.0.0"
#endif

namespace {

const char* const kUsage = "Usage: quillon [--help] [--version]\n";

const char* const kHelp = "Quillon exercises TCP and UDP by hand: it listens as a server or connects\n"
                          "as a client over either, sends what you type or load, and logs every\n"
                          "event in a window of its own. It needs a graphical desktop.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"
                          "\n"
                          "Received data is appended to log_messages.txt in the directory Quillon\n"
                          "is started in. Exit status: 0 after --help or --version, 2 for a wrong\n"
                          "command line, 1 otherwise (closing the window included).\n";

// Exit status for a command line that cannot be obeyed, as the shell's own
// tools use it.
const int kUsageError = 2;

CommandLineOutcome Exit(int status, std::string out, std::string err)
{
    return {CommandLineAction::Exit, status, std::move(out), std::move(err)};
}

CommandLineOutcome Refuse(const std::string& what, const std::string& argument)
{
    return Exit(kUsageError, "", "quillon: " + what + " '" + argument + "'\n" + kUsage);
}

bool LooksLikeOption(const std::string& argument)
{
    // A lone "-" fails the size test, so it is refused as an unexpected argument, not as an
    // unknown option.
    return argument.size() > 1 && argument[0] == '-';
}

} // namespace

CommandLineOutcome ReadCommandLine(const std::vector<std::string>& arguments)
{
    bool optionsEnded = false;
    // With "-- --help" the first turn only sets the flag, and the second refuses "--help" as an
    // unexpected argument. A second "--" is refused the same way.
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && (argument == "--help" || argument == "-h"))
            return Exit(0, std::string(kUsage) + "\n" + kHelp, "");
        else if (!optionsEnded && argument == "--version")
            return Exit(0, "quillon " QUILLON_VERSION "\n", "");
        else if (!optionsEnded && LooksLikeOption(argument))
            return Refuse("unknown option", argument);
        else
            return Refuse("unexpected argument", argument);
    }
    // Reached only with no arguments or with a single "--".
    return {CommandLineAction::StartWindows, 0, "", ""};
}
