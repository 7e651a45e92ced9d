// Logs a line as wxLogMessage("%s", line) does, time stamp and all, without
// the toolkit's printf formatting, which copies the text through a growing
// buffer: for a line of four million characters (a loaded message of 1 MB
// with its byte values) that alone holds the window for over half a second.
#ifndef QUILLON_LOGWIN_LOGVERBATIM_H
#define QUILLON_LOGWIN_LOGVERBATIM_H

#include <wx/string.h>

void LogVerbatim(const wxString& line);

#endif
