// The ">> " lines that show a message being sent. A message of 1 MB makes a
// line of over four million characters, and the window must not wait on
// its making, so these build the line's characters directly.
#ifndef QUILLON_FORMATS_SENTMESSAGELINE_H
#define QUILLON_FORMATS_SENTMESSAGELINE_H

#include <wx/string.h>

#include <string>

// ">> text (b1 b2 ... )": the bytes as readable text, then every byte's
// decimal value.
wxString SentMessageLine(const std::string& bytes);

// The line of a loaded message or a reply in the view the user chose: as
// above, or in hex, where the bytes' values are the whole line (">> 41 0D").
wxString LoadedMessageLine(const std::string& bytes, bool hex);

#endif
