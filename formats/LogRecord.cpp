/*
 * Frames received bytes for files by string concatenation, so embedded zero bytes survive.
 */
#include "LogRecord.h"

#include "../messages/MessageQueue.h"

std::string FormatLogRecord(const wxDateTime& when, const std::string& block)
{
    return LogRecordHead(when) + block;
}

std::string LogRecordHead(const wxDateTime& when)
{
    // The default format follows the locale, so the head's length can vary.
    return when.Format(wxDefaultDateTimeFormat, wxDateTime::Local).utf8_string() + " ; ";
}

std::string SavedLine(const std::string& entry)
{
    return entry + kTextLineEnd;
}
