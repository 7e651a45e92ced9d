#include "LogVerbatim.h"

#include <wx/log.h>
#include <wx/thread.h>
#include <wx/time.h>

void LogVerbatim(const wxString& line)
{
    if (!wxLog::IsLevelEnabled(wxLOG_Message, wxLOG_COMPONENT))
        return;
    // The record as the toolkit's logger makes it; the active log target
    // adds the time stamp in the format chosen with wxLog::SetTimestamp.
    wxLogRecordInfo info(__FILE__, __LINE__, __func__, wxLOG_COMPONENT);
    info.timestampMS = wxGetUTCTimeMillis().GetValue();
#if WXWIN_COMPATIBILITY_3_0
    info.timestamp = static_cast<time_t>(info.timestampMS / 1000);
#endif
    // wxLog::OnLog would copy the line twice more (to put its optional
    // prefix and suffix around it, which a message has none of), so on the
    // window's thread the record goes straight to the active target, as the
    // toolkit's own chained targets pass records on.
    wxLog* const target = wxThread::IsMain() ? wxLog::GetActiveTarget() : nullptr;
    if (target)
        target->LogRecord(wxLOG_Message, line, info);
    else
        wxLog::OnLog(wxLOG_Message, line, info);
}
