// The TLS settings dialog (Connection > "TLS settings..."): the five
// certificate and key files, each typed or picked with "Browse...", and
// whether the client role checks the server's certificate. It only shows
// and collects them: after OK, the window gives the engine Settings().
#ifndef QUILLON_MAINWIN_TLSSETTINGSDIALOG_H
#define QUILLON_MAINWIN_TLSSETTINGSDIALOG_H

#include "../tls/TlsSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

class TlsSettingsDialog : public wxDialog
{
public:
    // One of the settings' five paths.
    using PathField = std::string TlsSettings::*;

    // The dialog's title, and the one line that says when the settings count.
    static const char* const kTitle;
    static const char* const kWhenUsed;

    // Opens with `settings` in its controls.
    TlsSettingsDialog(wxWindow* parent, const TlsSettings& settings);

    // What the controls hold now, the paths as UTF-8 and as typed.
    TlsSettings Settings() const;

    // The controls of one path, and the check box, as a user finds them.
    wxTextCtrl* PathBox(PathField field) const;
    wxButton* BrowseButton(PathField field) const;
    wxCheckBox* CheckServerBox() const { return m_checkServer; }

private:
    struct FileRow
    {
        PathField field;
        const char* label;
        wxTextCtrl* box;
        wxButton* browse;
    };
    const FileRow* RowOf(PathField field) const;
    // "Browse...": a file dialog that starts where the row's path points and
    // puts the file chosen in the row's box.
    void Browse(const FileRow& row);

    std::vector<FileRow> m_rows;
    wxCheckBox* m_checkServer;
};

#endif
