// Logs a line as wxLogMessage("%s", line) does, time stamp and all, without
// the toolkit's printf formatting, which copies the text through a growing
// buffer, and without the copies its logger makes on the way: for a line of
// four million characters (a loaded message of 1 MB with its byte values)
// they held the window for over 0.7 s.
#ifndef QUILLON_ENGINE_LOGVERBATIM_H
#define QUILLON_ENGINE_LOGVERBATIM_H

#include <wx/string.h>

void LogVerbatim(const wxString& line);

#endif
