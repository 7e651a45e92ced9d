// What each command line asks for, without a window.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks ReadCommandLine against a table of argument lists, each with the action, exit status,
// standard output and error text it must give. One loop walks the table, so a new case is a new
// row. The rows fix that the first deciding argument wins: --help before --frob prints the usage,
// --frob before --help ends with status 2.
const std::string kUsage = "Usage: quillon [--help] [--version]\n";

} // namespace

TEST(CommandLine, EachArgumentListGivesItsActionStatusAndOutput)
{
    const CommandLineAction start = CommandLineAction::StartWindows;
    const CommandLineAction exit = CommandLineAction::Exit;
    const struct
    {
        std::vector<std::string> arguments;
        CommandLineAction action;
        // Compared only where the action is Exit; no check reads the 0 of the two start rows.
        int status;
        std::string outStart; // what standard output begins with
        std::string err;
    } cases[] = {
        {{}, start, 0, "", ""},
        {{"--"}, start, 0, "", ""},
        {{"--help"}, exit, 0, kUsage + "\n", ""},
        {{"-h"}, exit, 0, kUsage + "\n", ""},
        {{"--version"}, exit, 0, "quillon " QUILLON_VERSION "\n", ""},
        {{"--help", "--frob"}, exit, 0, kUsage + "\n", ""},
        {{"--version", "--help"}, exit, 0, "quillon ", ""},
        {{"--frob"}, exit, 2, "", "quillon: unknown option '--frob'\n" + kUsage},
        {{"--frob", "--help"}, exit, 2, "", "quillon: unknown option '--frob'\n" + kUsage},
        {{"-x"}, exit, 2, "", "quillon: unknown option '-x'\n" + kUsage},
        {{"--help=all"}, exit, 2, "", "quillon: unknown option '--help=all'\n" + kUsage},
        {{"--Version"}, exit, 2, "", "quillon: unknown option '--Version'\n" + kUsage},
        {{"messages.txt"}, exit, 2, "", "quillon: unexpected argument 'messages.txt'\n" + kUsage},
        {{"-"}, exit, 2, "", "quillon: unexpected argument '-'\n" + kUsage},
        {{""}, exit, 2, "", "quillon: unexpected argument ''\n" + kUsage},
        {{"--", "--help"}, exit, 2, "", "quillon: unexpected argument '--help'\n" + kUsage},
    };
    for (const auto& c : cases) {
        std::string line;
        // The quotes keep an empty argument visible in the trace: quillon '' instead of a bare
        // quillon.
        for (const std::string& argument : c.arguments)
            line += " '" + argument + "'";
        SCOPED_TRACE("quillon" + line);
        const CommandLineOutcome outcome = ReadCommandLine(c.arguments);
        EXPECT_EQ(outcome.action, c.action);
        if (c.action == exit) {
            EXPECT_EQ(outcome.exitStatus, c.status);
        }
        EXPECT_EQ(outcome.out.substr(0, c.outStart.size()), c.outStart);
        // Any output begins with the empty string, so the comparison above proves nothing for an
        // empty outStart; such a row needs this second check.
        if (c.outStart.empty()) {
            EXPECT_EQ(outcome.out, "");
        }
        EXPECT_EQ(outcome.err, c.err);
    }
}
