// The command line and the console of the Windows program. A program built
// for the graphical subsystem has no console of its own, so what --help and
// --version print goes where its output was redirected to or, failing that,
// to the console of the program that started it, if there is one.
#ifndef QUILLON_APP_WINDOWSCONSOLE_H
#define QUILLON_APP_WINDOWSCONSOLE_H

#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8, split by the system's
// own rules for quotes and backslashes.
std::vector<std::string> CommandLineArguments();

// Writes `out` to standard output and `err` to standard error, each line
// ending in CR LF.
void PrintToStarter(const std::string& out, const std::string& err);

#endif
