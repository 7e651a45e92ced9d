// The files the console program is given to send or to answer with, read
// and checked whole before anything starts. A rig must not run half a rule
// set: a file with any invalid line is refused, where the window would load
// the rest.
#ifndef QUILLON_CONSOLE_CLIFILES_H
#define QUILLON_CONSOLE_CLIFILES_H

#include "CliOptions.h"

#include <string>

struct CliFiles
{
    std::string messages; // the message file's bytes, if one was given
    std::string rules;    // the rules file's bytes, if one was given
};

// Reads the files `options` name into `files`, and checks the TLS files it
// names; false when one cannot be read, has an invalid line or cannot be
// used, with a line for each problem in `problems`.
bool ReadCliFiles(const CliOptions& options, CliFiles& files, std::string& problems);

// The problems of a message file's or a rules file's bytes, one line each
// ("FILE:LINE: why"); none when every line is valid and there is at least
// one message or rule.
std::string MessageFileProblems(const std::string& name, const std::string& content);
std::string RulesFileProblems(const std::string& name, const std::string& content);

#endif
