// The console program's command line: what it asks for, read and checked
// before anything starts, as a pure function of the arguments.
#ifndef QUILLON_CONSOLE_CLIOPTIONS_H
#define QUILLON_CONSOLE_CLIOPTIONS_H

#include "../tls/TlsSettings.h"

#include <optional>
#include <string>
#include <vector>

// Exit statuses of the console program.
enum CliStatus
{
    kCliDone = 0,        // it ended as asked
    kCliNotExpected = 1, // --expect was given and not met
    kCliUsage = 2,       // a wrong command line, or a faulty message or rules file
    kCliRoleFailed = 3,  // the server could not listen, or the client never reached its server
    kCliSaveFailed = 4,  // --save could not write its file
};

struct CliOptions
{
    bool listen = false; // the server role; else the client role
    std::string host;    // the address to listen on, or the server's (no brackets)
    std::string port;    // digits, 1 to 65535
    bool udp = false;
    bool tls = false;
    TlsSettings tlsSettings;         // with --tls
    std::optional<std::string> send; // --send or --send-line
    bool sendLine = false;           // read with the message-line grammar
    bool every = false;
    std::string messagesFile;
    std::string rulesFile;
    bool hex = false;
    bool milliseconds = false;
    std::string logFile = "./log_messages.txt"; // empty: none
    std::string saveFile;
    std::optional<double> seconds; // --for
    std::optional<std::string> expect;
};

struct CliCommand
{
    bool run = false; // else exit at once with `status`
    int status = 0;
    std::string out; // for standard output
    std::string err; // for standard error
    CliOptions options;
};

// Reads the arguments after the program's name. Options take their value
// as the next argument or after "=" (--for=5); "--" ends the options. The
// first problem found is the one told.
CliCommand ReadCliCommandLine(const std::vector<std::string>& arguments);

// The usage line and the whole help, as --help prints them.
std::string CliHelp();

#endif
