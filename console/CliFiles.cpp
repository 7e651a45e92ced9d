/*
 * Gathers every complaint about the named files into one string, which doubles as the verdict:
 * ReadCliFiles succeeds exactly when that string is still empty at the end. The TLS, message and
 * rules steps each append to it, so one run shows the faults of all three. The two content
 * checkers work on bytes already read, and complain of a file that holds nothing only when no line
 * was wrong.
 */
#include "CliFiles.h"

#include "../files/FileOpening.h"
#include "../formats/MessageLine.h"
#include "../formats/ReadableText.h"
#include "../formats/ReplyRules.h"
#include "../tls/TlsContext.h"

namespace {

std::string Problem(const std::string& name, size_t line, const std::string& why)
{
    return "quillon-cli: " + name + ":" + std::to_string(line) + ": " + why + "\n";
}

bool ReadFile(const std::string& name, std::string& content, std::string& problems)
{
    switch (ReadWholeFile(wxString::FromUTF8(name), content)) {
    case ReadResult::ok:
        return true;
    case ReadResult::cannotOpen:
        problems += "quillon-cli: cannot open " + name + "\n";
        return false;
    case ReadResult::cannotRead:
        problems += "quillon-cli: cannot read " + name + "\n";
        return false;
    }
    return false;
}

} // namespace

std::string MessageFileProblems(const std::string& name, const std::string& content)
{
    std::string problems;
    size_t number = 0;
    size_t messages = 0;
    for (const std::string_view raw : FileLines(content)) {
        ++number;
        const std::string line = CleanMessageLine(std::string(raw));
        if (line.empty())
            continue;
        if (CheckValidMessage(line))
            ++messages;
        else
            problems += Problem(name, number, "not a message: " + ReadableUtf8(line.data(), line.size()));
    }
    if (problems.empty() && messages == 0)
        problems = "quillon-cli: " + name + ": holds no messages\n";
    return problems;
}

std::string RulesFileProblems(const std::string& name, const std::string& content)
{
    const ReplyRules parsed = ParseReplyRules(content);
    std::string problems;
    for (const ReplyRulesError& error : parsed.errors)
        problems += Problem(name, error.line, ReadableUtf8(error.reason.data(), error.reason.size()));
    if (problems.empty() && parsed.rules.empty())
        problems = "quillon-cli: " + name + ": holds no reply rules\n";
    return problems;
}

// The TLS files chosen, read and checked as the role will read them: a
// server without a certificate of its own makes one when it starts.
std::string TlsFileProblems(const CliOptions& options)
{
    // Filled only to find out whether the files can be used, then dropped on return.
    TlsContext context;
    std::string error;
    bool ok = true;
    if (!options.listen) {
        // A client is checked even when it names no file; a server is checked as soon as one of
        // its two files is named.
        ok = TlsContext::ForClient(options.tlsSettings, context, error);
    } else if (!options.tlsSettings.serverCertificate.empty() || !options.tlsSettings.serverKey.empty()) {
        TlsContext::ServerCertificate certificate;
        ok = TlsContext::ForServer(options.tlsSettings, TlsContext::ServerOptions(), context, certificate,
                                   error);
    }
    return ok ? std::string() : "quillon-cli: TLS: " + error + "\n";
}

bool ReadCliFiles(const CliOptions& options, CliFiles& files, std::string& problems)
{
    problems.clear();
    if (options.tls)
        problems += TlsFileProblems(options);
    // The check runs only after a successful read: ReadFile has already added its own line, and a
    // second complaint about the content would mislead.
    if (!options.messagesFile.empty() && ReadFile(options.messagesFile, files.messages, problems))
        problems += MessageFileProblems(options.messagesFile, files.messages);
    if (!options.rulesFile.empty() && ReadFile(options.rulesFile, files.rules, problems))
        problems += RulesFileProblems(options.rulesFile, files.rules);
    return problems.empty();
}
