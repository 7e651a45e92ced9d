/*
 * Parses a message file into a queue, lists it through the sliced log, and on sending moves the
 * queue into the paced run. The listing owns a separate copy, so sending or loading again does not
 * change lines still to be logged.
 */
#include "LoadedMessages.h"

#include "../formats/MessageLine.h"
#include "../formats/ReadableText.h"

#include <wx/log.h>

#include <memory>
#include <utility>

LoadedMessages::LoadedMessages(PacedSender::HandOver handOver, SlicedLog& listing)
    : m_run(std::move(handOver),
            [](size_t left) {
                wxLogMessage("%s", wxString::Format("Sending loaded messages stopped: %lu messages were "
                                                    "not sent",
                                                    static_cast<unsigned long>(left)));
            }),
      m_listing(listing)
{}

void LoadedMessages::Load(const std::string& content)
{
    MessageQueue loaded;
    std::vector<std::string> invalid;
    ParseMessageFile(content, loaded, invalid);
    // Copied before the move below, which gives the parsed queue away to the listing.
    m_queue = loaded;
    List(invalid, std::move(loaded));
}

void LoadedMessages::List(const std::vector<std::string>& invalid, MessageQueue messages)
{
    std::vector<wxString> head;
    head.reserve(invalid.size() + 2);
    for (const std::string& line : invalid)
        head.push_back("Error in message: " + ReadableText(line));
    head.push_back(wxString::Format("%d messages loaded", static_cast<int>(messages.size())));
    head.emplace_back("--- BEGIN MESSAGES ---");
    struct Listing
    {
        std::vector<wxString> head;
        MessageQueue messages;
        size_t next = 0;
    };
    // Shared, because the lines are asked for after this call returns and the position must carry
    // over between them.
    auto listing = std::make_shared<Listing>(Listing{std::move(head), std::move(messages)});
    m_listing.Add([listing](wxString& line) {
        Listing& l = *listing;
        // The 1 is the END line. With one invalid line and two messages, head holds 3 lines and
        // total is 6: 0 to 2 come from head, 3 and 4 are messages, 5 is END.
        const size_t total = l.head.size() + l.messages.size() + 1;
        if (l.next == total)
            return false;
        const size_t at = l.next++;
        if (at < l.head.size())
            line = l.head[at];
        else if (at < l.head.size() + l.messages.size())
            line = ReadableText(l.messages[at - l.head.size()]);
        else
            line = "--- END MESSAGES ---";
        return true;
    });
}

void LoadedMessages::SendAll()
{
    MessageQueue run;
    // The swap leaves m_queue empty, so a repeated call cannot send the same messages twice.
    run.swap(m_queue);
    m_run.Send(std::move(run));
}
