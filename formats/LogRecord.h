// How received bytes are written to files: a record of the received-data
// log file, and a line of a file of saved received messages.
#ifndef QUILLON_FORMATS_LOGRECORD_H
#define QUILLON_FORMATS_LOGRECORD_H

#include <wx/datetime.h>

#include <string>

// One record of the received-data log file, without its line end: the
// local date and time, " ; ", and every byte of the block as received.
std::string FormatLogRecord(const wxDateTime& when, const std::string& block);
// What comes before the block: the date and time, and " ; ".
std::string LogRecordHead(const wxDateTime& when);

// One received entry as a line of a saved file: every byte of it as
// received, then the platform's line end.
std::string SavedLine(const std::string& entry);

#endif
