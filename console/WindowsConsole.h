// The command line and the console of the Windows programs. Text is UTF-8
// inside the programs; a console takes it as UTF-16 whatever its code page,
// a file or a pipe gets the bytes. A program built for the graphical
// subsystem has no console of its own, so what its --help and --version
// print goes where its output was redirected to or, failing that, to the
// console of the program that started it, if there is one.
#ifndef QUILLON_CONSOLE_WINDOWSCONSOLE_H
#define QUILLON_CONSOLE_WINDOWSCONSOLE_H

#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8, split by the system's
// own rules for quotes and backslashes.
std::vector<std::string> CommandLineArguments();

// Writes `text` to standard output or standard error, each line ending in
// CR LF; false when it could not be written (a closed pipe, say).
bool WriteStandardOutput(const std::string& text);
bool WriteStandardError(const std::string& text);

// For the graphical program: writes `out` to standard output and `err` to
// standard error, on the starting program's console where they lead nowhere.
void PrintToStarter(const std::string& out, const std::string& err);

#endif
