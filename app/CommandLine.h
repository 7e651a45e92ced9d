// What the command line asks for, decided before the toolkit starts so that
// --help and --version work without a desktop.
#ifndef QUILLON_APP_COMMANDLINE_H
#define QUILLON_APP_COMMANDLINE_H

#include <string>
#include <vector>

enum class CommandLineAction
{
    StartWindows,
    Exit
};

struct CommandLineOutcome
{
    CommandLineAction action;
    int exitStatus;  // only meaningful with CommandLineAction::Exit
    std::string out; // for standard output
    std::string err; // for standard error
};

// Reads the arguments after the program name. Quillon takes no arguments,
// only --help (-h) and --version; the first one that decides wins, as with
// getopt, and "--" ends the options.
CommandLineOutcome ReadCommandLine(const std::vector<std::string>& arguments);

#endif
