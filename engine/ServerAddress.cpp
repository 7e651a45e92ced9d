#include "ServerAddress.h"

#include <wx/log.h>

#include <utility>

ServerAddress::ServerAddress(const wxString& host, const wxString& port, Resolver& resolver)
    : m_host(host),
      m_port(port),
      m_resolver(resolver)
{}

// A lookup still under way is of no use once the role is gone.
ServerAddress::~ServerAddress()
{
    m_resolver.Cancel();
}

bool ServerAddress::Numeric() const
{
    IpAddress typed;
    return IpAddress::FromText(WithoutBrackets(m_host.utf8_string()), typed);
}

void ServerAddress::Find(std::function<bool()> stillWanted, Found go)
{
    const std::string host = WithoutBrackets(m_host.utf8_string());
    wxIPV4address portOnly; // reads a port number or a service name
    const bool portSet = portOnly.Service(m_port);
    const unsigned short port = portSet ? portOnly.Service() : 0;
    IpAddress literal;
    if (host.empty() || IpAddress::FromText(host, literal)) {
        if (host.empty())
            wxLogMessage("could not initialize server address (ip)");
        // Without both there is nowhere to go: an unset address would mean
        // this very host, and a connection there is not the one asked for.
        if (!ReportUnusablePort(portSet, port) && !host.empty())
            go({literal}, port);
        return;
    }
    if (m_resolver.Busy())
        return; // the last lookup is still under way; its answer makes the try
    m_resolver.Start(host, [portSet, port, stillWanted = std::move(stillWanted),
                            go = std::move(go)](const std::vector<IpAddress>& addresses) {
        if (!stillWanted())
            return;
        if (addresses.empty())
            wxLogMessage("could not initialize server address (ip)");
        if (!ReportUnusablePort(portSet, port) && !addresses.empty())
            go(addresses, port);
    });
}

// Port 0 is no port to connect to: the system would pick one, and the
// attempt fail, at every attempt, without a word.
bool ServerAddress::ReportUnusablePort(bool portSet, unsigned short port)
{
    if (!portSet)
        wxLogMessage("could not initialize server port");
    else if (port == 0)
        wxLogMessage("Error: cannot connect to port 0; choose a Client Port from 1 to 65535");
    return !portSet || port == 0;
}
