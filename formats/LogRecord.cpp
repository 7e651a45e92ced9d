#include "LogRecord.h"

#include "../messages/MessageQueue.h"

std::string FormatLogRecord(const wxDateTime& when, const std::string& block)
{
    std::string record = when.Format(wxDefaultDateTimeFormat, wxDateTime::Local).utf8_string();
    record += " ; ";
    record += block;
    return record;
}

std::string SavedLine(const std::string& entry)
{
    return entry + kTextLineEnd;
}
