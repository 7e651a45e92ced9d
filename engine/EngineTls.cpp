// Starting a role over TLS: its context is built from the settings' files
// on a worker thread (a slow disk, the system's certificate store, a key to
// make for the server), and the role starts when it is ready.
#include "Engine.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

struct Prepared
{
    bool ok = false;
    TlsContext context;
    TlsContext::ServerCertificate certificate;
    std::string error;
};

// Which certificate the server role shows, so that a client can be told to
// trust it.
void LogServerCertificate(const TlsContext::ServerCertificate& certificate)
{
    const wxString where = wxString::FromUTF8(certificate.path);
    const wxString fingerprint = "; SHA-256 " + wxString::FromUTF8(certificate.fingerprint);
    if (!certificate.selfSigned)
        wxLogMessage("%s", "TLS: server certificate " + where + fingerprint);
    else if (certificate.madeNow)
        wxLogMessage("%s", "TLS: made a certificate for this host, kept in " + where + fingerprint);
    else
        wxLogMessage("%s",
                     "TLS: server certificate made for this host before, kept in " + where + fingerprint);
}

} // namespace

// The XDG folder on Linux (~/.config/quillon), the roaming profile's on
// Windows (%APPDATA%\Quillon): the user's own.
std::string Engine::DefaultTlsPairFolder()
{
#ifdef __WINDOWS__
    wxFileName folder = wxFileName::DirName(wxStandardPaths::Get().GetUserConfigDir());
    folder.AppendDir("Quillon");
#else
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty())
        base = wxGetHomeDir() + "/.config";
    wxFileName folder = wxFileName::DirName(base);
    folder.AppendDir("quillon");
#endif
    return folder.GetPath().utf8_string();
}

bool Engine::StartOverTls(bool server, MakeRole make)
{
    if (m_role)
        Disconnect();
    const TlsSettings settings = m_tlsSettings;
    TlsContext::ServerOptions options;
    options.pairFolder = m_tlsPairFolder.empty() ? DefaultTlsPairFolder() : m_tlsPairFolder;
    // The system's own name: no name server is asked.
    options.hostName = wxGetHostName().utf8_string();
    const unsigned long preparation = ++m_preparation;
    m_preparing = true;
    m_tlsWork.Run<Prepared>(
        [server, settings, options] {
            Prepared prepared;
            prepared.ok = server ? TlsContext::ForServer(settings, options, prepared.context,
                                                         prepared.certificate, prepared.error)
                                 : TlsContext::ForClient(settings, prepared.context, prepared.error);
            return prepared;
        },
        [this, server, preparation, make = std::move(make)](const Prepared& prepared) {
            if (preparation != m_preparation)
                return; // stopped, or started anew, meanwhile
            m_preparing = false;
            if (!prepared.ok) {
                wxLogMessage("%s", "Error: TLS: " + wxString::FromUTF8(prepared.error));
                m_reports.RoleFailed();
                return;
            }
            if (server)
                LogServerCertificate(prepared.certificate);
            if (!StartRole(make(prepared.context)))
                m_reports.RoleFailed();
        });
    return true;
}
