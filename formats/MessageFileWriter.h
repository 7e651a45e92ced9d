// Received messages written as a message file: "Load messages..." reads it
// back and "Send loaded messages" then puts the very same bytes on the wire,
// entry by entry, so a device's answers can be recorded and replayed.
#ifndef QUILLON_FORMATS_MESSAGEFILEWRITER_H
#define QUILLON_FORMATS_MESSAGEFILEWRITER_H

#include "../messages/MessageQueue.h"

#include <wx/datetime.h>

#include <string>

// The first line: a comment (skipped on loading) that says what the file is
// and when it was written, in local time, with its line end.
std::string MessageFileHeading(const wxDateTime& written);

// One entry as one message line, with its line end: quoted text where the
// line grammar reads it back unchanged, else a 0x token per byte. Any
// length, zero bytes and empty entries included.
std::string MessageFileLine(const std::string& entry);

// The whole file: the heading, then one line per entry, oldest first.
std::string MessageFileText(const MessageQueue& entries, const wxDateTime& written);

#endif
