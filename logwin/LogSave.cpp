// "Save..." in the log window: the lines as logged, whatever rows the window
// broke them into, asked for as the toolkit's own log window asks, and
// written on a worker thread in large pieces.
#include "LogSave.h"

#include "LogFeed.h"
#include "LogWin.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textfile.h>

#include <algorithm>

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

size_t WriteToFile(wxFile& file, const char* data, size_t size)
{
    return file.Write(data, size);
}

bool WriteInPieces(wxFile& file, const std::string& bytes, const LogWriteCall& write)
{
    for (size_t done = 0; done < bytes.size();) {
        const size_t written = write(file, bytes.data() + done, std::min(kLogSavePiece, bytes.size() - done));
        if (written == 0)
            return false;
        done += written;
    }
    return true;
}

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
        [path, mode, bytes = std::move(bytes), write = m_writeCall] {
            wxLogNull quiet; // the result is reported on the window's thread
            wxFile file;
            return file.Open(path, mode) && WriteInPieces(file, bytes, write) && file.Close();
        },
        [frame, path](bool saved) {
            if (saved)
                frame->SetStatusText(wxString::Format("Log saved to the file '%s'.", path));
            else
                wxLogError("Can't save log contents to file.");
        });
}
