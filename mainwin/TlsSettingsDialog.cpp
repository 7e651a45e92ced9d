// The TLS settings dialog: a row of label, path box and "Browse..." for each
// file, the check of the server's certificate, and OK and Cancel.
#include "TlsSettingsDialog.h"

#include "AccessibleNames.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

const char* const TlsSettingsDialog::kTitle = "TLS settings";
const char* const TlsSettingsDialog::kWhenUsed = "These settings apply to the next Listen/Connect.";

namespace {

const char kCheckServerLabel[] = "Check the server's certificate";

// Certificates and keys are read as PEM, whatever the file is called.
const wxString kPemWildcard =
    wxString("PEM files (*.pem;*.crt;*.cer;*.key)|*.pem;*.crt;*.cer;*.key|all files|") +
    wxFileSelectorDefaultWildcardStr;

// Wide enough for a typical path; the dialog can be made wider for more.
const int kPathBoxWidth = 320;

} // namespace

TlsSettingsDialog::TlsSettingsDialog(wxWindow* parent, const TlsSettings& settings)
    : wxDialog(parent, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rows{{{&TlsSettings::serverCertificate, kServerCertificateLabel, nullptr, nullptr},
              {&TlsSettings::serverKey, kServerKeyLabel, nullptr, nullptr},
              {&TlsSettings::trustedCertificates, kTrustedCertificatesLabel, nullptr, nullptr},
              {&TlsSettings::clientCertificate, kClientCertificateLabel, nullptr, nullptr},
              {&TlsSettings::clientKey, kClientKeyLabel, nullptr, nullptr}}}
{

    auto* files = new wxFlexGridSizer(3, 4, 6);
    files->AddGrowableCol(1);
    for (FileRow& row : m_rows) {
        // Each label is made just before its box, which Windows names after it.
        files->Add(new wxStaticText(this, wxID_STATIC, row.label), 0, wxALIGN_CENTER_VERTICAL);
        row.box = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(settings.*row.field), wxDefaultPosition,
                                 wxSize(kPathBoxWidth, -1));
        NameForScreenReaders(row.box, row.label);
        files->Add(row.box, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        row.browse = new wxButton(this, wxID_ANY, "Browse...");
        row.browse->Bind(wxEVT_BUTTON, [this, &row](wxCommandEvent&) { Browse(row); });
        files->Add(row.browse, 0, wxALIGN_CENTER_VERTICAL);
    }

    m_checkServer = new wxCheckBox(this, wxID_ANY, kCheckServerLabel);
    m_checkServer->SetValue(settings.checkServerCertificate);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(files, 1, wxEXPAND | wxALL, 10);
    top->Add(m_checkServer, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(new wxStaticText(this, wxID_STATIC, kWhenUsed), 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Wider, not taller: the rows keep their height.
    SetSizeHints(GetSize(), wxSize(-1, GetSize().y));
    CentreOnParent();
}

TlsSettings TlsSettingsDialog::Settings() const
{
    TlsSettings settings;
    for (const FileRow& row : m_rows)
        settings.*row.field = row.box->GetValue().utf8_string();
    settings.checkServerCertificate = m_checkServer->GetValue();
    return settings;
}

const TlsSettingsDialog::FileRow* TlsSettingsDialog::RowOf(PathField field) const
{
    for (const FileRow& row : m_rows) {
        if (row.field == field)
            return &row;
    }
    return nullptr;
}

wxTextCtrl* TlsSettingsDialog::PathBox(PathField field) const
{
    const FileRow* row = RowOf(field);
    return row ? row->box : nullptr;
}

wxButton* TlsSettingsDialog::BrowseButton(PathField field) const
{
    const FileRow* row = RowOf(field);
    return row ? row->browse : nullptr;
}

void TlsSettingsDialog::Browse(const FileRow& row)
{
    const wxFileName current(row.box->GetValue());
    wxFileDialog dialog(this, row.label, current.GetPath(), current.GetFullName(), kPemWildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        row.box->SetValue(dialog.GetPath());
}
