/*
 * Turns the argument list into a CliCommand: either options ready to run, or text to print with an
 * exit status. ReadCliCommandLine walks the arguments once, looks each name up in the table from
 * Specs, and lets that entry's function check the value and store it. Such a function answers with
 * the reason for refusal, or an empty string when the value will do. Rules that span several
 * options wait for Conflict, which gets the set of names given once the walk is over. The first
 * fault ends the reading, so a refusal names just one.
 */
#include "CliOptions.h"

#include "../formats/MessageLine.h"
#include "../formats/ReplyRules.h"
#include "../net/IpAddress.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#ifndef QUILLON_VERSION
// Must be a string literal, because --version joins it to the texts beside it at compile time.
#define QUILLON_VERSION "0.0.0"
#endif

namespace {

// Kept apart from the help text because refusals print this line alone, while CliHelp puts it
// above the rest.
const char kUsage[] = "Usage: quillon-cli (--listen ADDRESS:PORT | --connect HOST:PORT) [OPTION]...\n";

// Nothing ties this text to the table in Specs or to the exit status constants: a new option or a
// changed limit has to be written here by hand as well.
const char kHelp[] = "Quillon without a window: a TCP or UDP server or client that sends what you\n"
                     "give it, answers by reply rules, and prints what the log window would show,\n"
                     "one time-stamped line per event, to standard output.\n"
                     "\n"
                     "Role (one of the two is required):\n"
                     "  --listen ADDRESS:PORT  be the server on this host's ADDRESS (digits; 0.0.0.0\n"
                     "                         or [::] for every address), serving one client at\n"
                     "                         a time; IPv6 in brackets: [::1]:3000\n"
                     "  --connect HOST:PORT    be the client of HOST (a name or digits), trying\n"
                     "                         again once a second until it answers\n"
                     "  --udp                  over UDP instead of TCP\n"
                     "  --tls                  TLS over TCP (TLS 1.2 or 1.3)\n"
                     "\n"
                     "Sending, as soon as there is a peer (a connection, or in the UDP server role\n"
                     "the sender of a datagram), and again for every new one:\n"
                     "  --send TEXT            TEXT as typed, as Send Once sends the message box\n"
                     "  --send-line LINE       the bytes LINE stands for, as a line of a message\n"
                     "                         file: quoted text ('\"AT\"') or byte values in\n"
                     "                         decimal or hex ('65 84 13 10', '0x0D 0x0A')\n"
                     "  --every                send that message once a second instead\n"
                     "  --messages FILE        the messages of a message file, in order\n"
                     "  --rules FILE           answer what the peer sends with the reply rules of FILE\n"
                     "\n"
                     "TLS (with --tls):\n"
                     "  --cert FILE, --key FILE  the server role's certificate and key, in PEM;\n"
                     "                         without them the server shows a certificate made for\n"
                     "                         this host at first use and kept in the user's\n"
                     "                         configuration folder (the log names it)\n"
                     "  --ca FILE              certificates trusted besides the system's, in PEM\n"
                     "  --client-cert FILE, --client-key FILE\n"
                     "                         the client role's certificate and key, sent when the\n"
                     "                         server asks for one\n"
                     "  --insecure             the client role does not check the server's\n"
                     "                         certificate (each connection says so)\n"
                     "Keys protected by a passphrase are refused.\n"
                     "\n"
                     "Showing and keeping:\n"
                     "  --hex                  show data as hex bytes (\"41 0D 0A\")\n"
                     "  --ms                   time stamps with milliseconds\n"
                     "  --log-file FILE        record every block received in FILE (default:\n"
                     "                         log_messages.txt in the working folder)\n"
                     "  --no-log-file          record nothing\n"
                     "  --save FILE            at the end, save every block received to FILE, one\n"
                     "                         per line, as \"Save received messages\" does\n"
                     "\n"
                     "Ending (without these it runs until Ctrl+C, SIGINT or SIGTERM):\n"
                     "  --for SECONDS          end after that long (decimals allowed: 0.5)\n"
                     "  --expect LINE          end as soon as the bytes received on one connection,\n"
                     "                         or in one datagram, contain LINE (message-line\n"
                     "                         grammar; ?? stands for any byte: '0x01 ?? 0x03')\n"
                     "Every way out first closes the connection and finishes the files.\n"
                     "\n"
                     "  -h, --help             show this help and exit\n"
                     "      --version          show the version and exit\n"
                     "\n"
                     "Exit status:\n"
                     "  0  it ended as asked\n"
                     "  1  --expect was given and not met\n"
                     "  2  a wrong command line, or a message or rules file with an invalid line\n"
                     "     (each is named on standard error, and nothing is sent)\n"
                     "  3  the server could not listen (port in use, an address not on this host),\n"
                     "     or the client never reached its server\n"
                     "  4  --save could not write its file\n"
                     "\n"
                     "Examples:\n"
                     "  quillon-cli --listen 127.0.0.1:1502 --rules modbus.txt --for 60\n"
                     "  quillon-cli --connect 192.168.1.20:23 --send-line '65 84 13 10' \\\n"
                     "              --expect '\"OK\"' --for 5\n"
                     "  quillon-cli --listen 0.0.0.0:5683 --udp --save capture.txt\n";

// The refusal in SplitHostAndPort spells this limit out as text, so the two must change together.
const int kLargestPort = 65535;
// A wxTimer counts milliseconds in an int.
const double kLongestRun = 2147483.0;

// Leaves `run` alone; ReadCliCommandLine sets it only at its very end, after every check has
// passed.
CliCommand Exit(int status, std::string out, std::string err)
{
    CliCommand command;
    command.status = status;
    command.out = std::move(out);
    command.err = std::move(err);
    return command;
}

// Everything goes to the error text and nothing to the output text, so a script that captures
// standard output does not take a refusal for data.
CliCommand Refuse(const std::string& why)
{
    return Exit(kCliUsage, "", "quillon-cli: " + why + "\n" + kUsage + "Try 'quillon-cli --help'.\n");
}

// Stricter than atoi, which would also take "+80", " 80" or "80x". Empty text is refused too.
bool IsDecimal(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "host:port", "[v6]:port"; false with the reason in `why`.
bool SplitHostAndPort(const std::string& text, std::string& host, std::string& port, std::string& why)
{
    size_t colon;
    if (!text.empty() && text.front() == '[') {
        // For "[::1]:3000" the bracket closes at 4, so the host is the 3 characters from 1, "::1",
        // the colon is at 5 and the port is "3000". "[]:80" gives an empty host, which is refused
        // further down.
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            why = "no ']' after the IPv6 address in '" + text + "'";
            return false;
        }
        host = text.substr(1, close - 1);
        if (close + 1 >= text.size() || text[close + 1] != ':') {
            why = "no port in '" + text + "': write [ADDRESS]:PORT, such as [::1]:3000";
            return false;
        }
        colon = close + 1;
    } else {
        // Searching from the end splits "::1:3000" into "::1" and "3000". The colon left in the
        // host then gives away an IPv6 address without brackets, and the refusal can suggest
        // "[::1]:3000".
        colon = text.rfind(':');
        if (colon == std::string::npos) {
            why = "no port in '" + text + "': write ADDRESS:PORT, such as 127.0.0.1:3000";
            return false;
        }
        host = text.substr(0, colon);
        if (host.find(':') != std::string::npos) {
            why = "put an IPv6 address in brackets, with the port after them: [" + host +
                  "]:" + text.substr(colon + 1);
            return false;
        }
    }
    port = text.substr(colon + 1);
    if (host.empty()) {
        why = "no address in '" + text + "'";
        return false;
    }
    // The length is tested before atoi, so the number has at most five digits and cannot overflow
    // an int. Leading zeros pass within that length: "00080" counts as 80, while "000080" is
    // refused. The port stays text, as typed.
    if (!IsDecimal(port) || port.size() > 5 || std::atoi(port.c_str()) < 1 ||
        std::atoi(port.c_str()) > kLargestPort) {
        why = "the port must be a number from 1 to 65535, not '" + port + "'";
        return false;
    }
    return true;
}

bool ReadSeconds(const std::string& text, double& seconds)
{
    // strtod alone would also accept "inf", "nan", "1e3", "0x10", signs and leading spaces; only
    // digits and points get past this test.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    // The decimal point follows the C locale in force. The command line is read before
    // CliApp::OnInit sets the user's locale, so "0.5" also works for users whose locale writes a
    // comma.
    seconds = std::strtod(text.c_str(), &end);
    // The end pointer catches what the character test lets through: "1.2.3" stops after "1.2", and
    // "." converts nothing. The upper limit keeps the run within a timer's int: 2,147,483 seconds
    // are 2,147,483,000 milliseconds, just under the largest value, 2,147,483,647.
    return end == text.c_str() + text.size() && std::isfinite(seconds) && seconds > 0 &&
           seconds <= kLongestRun;
}

// What one option does with its value (none for a flag); the reason it is
// wrong, or empty.
using Apply = std::function<std::string(CliOptions& options, const std::string& value)>;

// One row of the option table. Adding an option means adding a row, its help text and, if it
// depends on others, a rule in Conflict.
struct OptionSpec
{
    // Includes the dashes, and is compared whole with what stands before any '='.
    const char* name;
    // Decides whether the parser takes the following argument as the value, and whether
    // "NAME=VALUE" is allowed.
    bool takesValue;
    Apply apply;
};

// Shared by --listen and --connect. Host and port are already stored when the address check fails,
// which does no harm: a refusal builds a fresh CliCommand and these options are dropped.
std::string Role(CliOptions& options, bool listen, const std::string& option, const std::string& value)
{
    std::string why;
    if (!SplitHostAndPort(value, options.host, options.port, why))
        return option + ": " + why;
    // Used only for the test; the host is kept as text. A client skips the test because it may be
    // given a name.
    IpAddress numeric;
    if (listen && !IpAddress::FromText(options.host, numeric))
        return option +
               ": listen on one of this host's addresses, as digits (such as 127.0.0.1, 0.0.0.0 "
               "or [::]), not '" +
               options.host + "'";
    options.listen = listen;
    return {};
}

// One of the TLS settings' files.
Apply TlsFile(std::string TlsSettings::*file, const char* option)
{
    // The member pointer lets one function serve all five file options. The lambda keeps the
    // `option` pointer, not a copy of the text, so callers must pass a string that lives as long
    // as the table, such as a literal.
    return [file, option](CliOptions& o, const std::string& v) {
        o.tlsSettings.*file = v;
        return v.empty() ? std::string(option) + ": no file named" : std::string();
    };
}

const std::vector<OptionSpec>& Specs()
{
    // Built on the first call and never changed, so the pointers FindSpec hands out stay valid
    // until the program ends.
    static const std::vector<OptionSpec> specs = {
        {"--listen", true, [](CliOptions& o, const std::string& v) { return Role(o, true, "--listen", v); }},
        {"--connect", true,
         [](CliOptions& o, const std::string& v) { return Role(o, false, "--connect", v); }},
        {"--udp", false,
         [](CliOptions& o, const std::string&) {
             o.udp = true;
             return std::string();
         }},
        {"--tls", false,
         [](CliOptions& o, const std::string&) {
             o.tls = true;
             return std::string();
         }},
        {"--cert", true, TlsFile(&TlsSettings::serverCertificate, "--cert")},
        {"--key", true, TlsFile(&TlsSettings::serverKey, "--key")},
        {"--ca", true, TlsFile(&TlsSettings::trustedCertificates, "--ca")},
        {"--client-cert", true, TlsFile(&TlsSettings::clientCertificate, "--client-cert")},
        {"--client-key", true, TlsFile(&TlsSettings::clientKey, "--client-key")},
        {"--insecure", false,
         [](CliOptions& o, const std::string&) {
             o.tlsSettings.checkServerCertificate = false;
             return std::string();
         }},
        {"--send", true,
         [](CliOptions& o, const std::string& v) {
             if (v.empty())
                 return std::string("--send: the message is empty, and an empty message sends nothing");
             o.send = v;
             return std::string();
         }},
        {"--send-line", true,
         [](CliOptions& o, const std::string& v) {
             // The cleaned copy serves the check alone; the line is stored as typed, so whoever
             // uses it has to clean it again.
             const std::string line = CleanMessageLine(v);
             if (line.empty() || !CheckValidMessage(line))
                 return "--send-line: not a message line: '" + v +
                        "' (quoted text, or byte values such as 0x0D 0x0A or 13 10)";
             o.send = v;
             // Tells which of two grammars `send` is in, since --send stores its text in the same
             // field. Conflict has to refuse the pair: a --send after a --send-line would
             // otherwise leave plain text marked as a message line.
             o.sendLine = true;
             return std::string();
         }},
        {"--every", false,
         [](CliOptions& o, const std::string&) {
             o.every = true;
             return std::string();
         }},
        {"--messages", true,
         [](CliOptions& o, const std::string& v) {
             o.messagesFile = v;
             return v.empty() ? std::string("--messages: no file named") : std::string();
         }},
        {"--rules", true,
         [](CliOptions& o, const std::string& v) {
             o.rulesFile = v;
             return v.empty() ? std::string("--rules: no file named") : std::string();
         }},
        {"--hex", false,
         [](CliOptions& o, const std::string&) {
             o.hex = true;
             return std::string();
         }},
        {"--ms", false,
         [](CliOptions& o, const std::string&) {
             o.milliseconds = true;
             return std::string();
         }},
        {"--log-file", true,
         [](CliOptions& o, const std::string& v) {
             o.logFile = v;
             return v.empty() ? std::string("--log-file: no file named") : std::string();
         }},
        {"--no-log-file", false,
         [](CliOptions& o, const std::string&) {
             // An empty name stands for no record. --log-file refuses an empty value, so that
             // state cannot be reached through it by accident.
             o.logFile.clear();
             return std::string();
         }},
        {"--save", true,
         [](CliOptions& o, const std::string& v) {
             o.saveFile = v;
             return v.empty() ? std::string("--save: no file named") : std::string();
         }},
        {"--for", true,
         [](CliOptions& o, const std::string& v) {
             // A local is needed because ReadSeconds writes its result even when it then returns
             // false.
             double seconds = 0;
             if (!ReadSeconds(v, seconds))
                 return "--for: not a number of seconds greater than 0: '" + v + "'";
             o.seconds = seconds;
             return std::string();
         }},
        {"--expect", true,
         [](CliOptions& o, const std::string& v) {
             // The parsed pattern is thrown away. Parsing here only brings a mistake to light
             // before the run starts, and `expect` keeps the text as typed.
             ReplyRule pattern;
             const std::string why = ReadReplyPattern(CleanMessageLine(v), pattern);
             if (!why.empty())
                 return "--expect: '" + v + "': " + why;
             o.expect = v;
             return std::string();
         }},
    };
    return specs;
}

// Only whole names match: "--mess" is not taken for "--messages". Null means the option is
// unknown.
const OptionSpec* FindSpec(const std::string& name)
{
    for (const OptionSpec& spec : Specs()) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

// Options that ask for the same thing in two ways.
std::string Conflict(const std::set<std::string>& given)
{
    // These pairs set the same fields, so with both given the outcome would hang on their order.
    const std::pair<const char*, const char*> pairs[] = {
        {"--listen", "--connect"},
        {"--send", "--send-line"},
        {"--log-file", "--no-log-file"},
    };
    for (const auto& [first, second] : pairs) {
        if (given.count(first) && given.count(second))
            return std::string(first) + " and " + second + " cannot both be given";
    }
    // Checked after the pairs, so from here on exactly one role has been given.
    if (!given.count("--listen") && !given.count("--connect"))
        return "say which role to take: --listen ADDRESS:PORT or --connect HOST:PORT";
    if (given.count("--every") && !given.count("--send") && !given.count("--send-line"))
        return "--every sends the message of --send or --send-line once a second: give one of them";
    if (given.count("--tls") && given.count("--udp"))
        return "--tls and --udp cannot both be given: TLS goes over TCP";
    // ReadCliFiles looks at the TLS files only when --tls is on; without this rule, a certificate
    // named by a user who forgot --tls would be ignored without a word.
    for (const char* option : {"--cert", "--key", "--ca", "--client-cert", "--client-key", "--insecure"}) {
        if (given.count(option) && !given.count("--tls"))
            return std::string(option) + " is for TLS: give --tls too";
    }
    return {};
}

} // namespace

std::string CliHelp()
{
    return std::string(kUsage) + "\n" + kHelp;
}

CliCommand ReadCliCommandLine(const std::vector<std::string>& arguments)
{
    CliCommand command;
    // Serves twice: a name that is already in it is a repeat, and Conflict judges the finished
    // set.
    std::set<std::string> given;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // There are no plain arguments to protect, so "--" is accepted but whatever follows it,
        // even a second "--", is refused as unexpected.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // An empty argument and a lone "-" are refused here too. Something like "-x" gets past and
        // fails later as an unknown option.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
            return Refuse("unexpected argument '" + argument + "'");
        // Answers at once, so no role is needed and later arguments are not looked at. A fault
        // before it still wins, and in "--send --help" it is the message to send.
        if (argument == "--help" || argument == "-h")
            return Exit(kCliDone, CliHelp(), "");
        if (argument == "--version")
            return Exit(kCliDone, "quillon-cli " QUILLON_VERSION "\n", "");
        const size_t equals = argument.find('=');
        // The split is at the first '=', so "--send=a=b" has the value "a=b". Without one,
        // `equals` is npos and the name is the whole argument.
        const std::string name = argument.substr(0, equals);
        const OptionSpec* spec = FindSpec(name);
        if (!spec)
            return Refuse("unknown option '" + name + "'");
        if (!given.insert(name).second)
            return Refuse(name + " is given twice");
        std::string value;
        if (equals != std::string::npos) {
            if (!spec->takesValue)
                return Refuse(name + " takes no value");
            // May be empty, as in "--save="; the option's own function then decides whether that
            // will do.
            value = argument.substr(equals + 1);
        } else if (spec->takesValue) {
            if (i + 1 == arguments.size())
                return Refuse(name + " needs a value");
            // Taken whatever it looks like, so a message may begin with a dash; it also means
            // "--save --hex" names a file "--hex". Moving `i` on keeps the value from being read
            // as an option.
            value = arguments[++i];
        }
        const std::string why = spec->apply(command.options, value);
        if (!why.empty())
            return Refuse(why);
    }
    // Has to wait for the whole list, because options may come in any order: --every may stand
    // before the --send it needs.
    const std::string why = Conflict(given);
    if (!why.empty())
        return Refuse(why);
    command.run = true;
    return command;
}
