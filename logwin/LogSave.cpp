// "Save..." in the log window: the lines as logged, whatever rows the window
// broke them into, asked for as the toolkit's own log window asks, and
// written on a worker thread.
#include "LogWin.h"

#include "LogFeed.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textfile.h>

namespace {

// The lines with the platform's line ends, as bytes for the file.
std::string FileText(const wxString& lines)
{
    wxString text = lines;
    const wxString eol = wxTextFile::GetEOL();
    if (eol != "\n")
        text.Replace("\n", eol);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

} // namespace

void LogWin::OnSave(wxCommandEvent& /*event*/)
{
    wxFrame* frame = GetFrame();
    const wxString path = wxSaveFileSelector("log", "txt", "log.txt", frame);
    if (path.empty())
        return;
    wxFile::OpenMode mode = wxFile::write;
    if (wxFile::Exists(path)) {
        const int answer =
            wxMessageBox(wxString::Format("Append log to file '%s' (choosing [No] will overwrite it)?", path),
                         "Question", wxICON_QUESTION | wxYES_NO | wxCANCEL, m_parentFrame);
        if (answer == wxCANCEL)
            return;
        if (answer == wxYES)
            mode = wxFile::write_append;
    }
    std::string bytes = FileText(Lines());
    m_saving.Run<bool>(
        [path, mode, bytes = std::move(bytes)] {
            wxLogNull quiet; // the result is reported on the window's thread
            wxFile file;
            return file.Open(path, mode) && file.Write(bytes.data(), bytes.size()) == bytes.size() &&
                   file.Close();
        },
        [frame, path](bool saved) {
            if (saved)
                frame->SetStatusText(wxString::Format("Log saved to the file '%s'.", path));
            else
                wxLogError("Can't save log contents to file.");
        });
}
