// Where a client role goes: the server's address (digits or a host name)
// and port, as the user typed them, read afresh at every try.
#ifndef QUILLON_ENGINE_SERVERADDRESS_H
#define QUILLON_ENGINE_SERVERADDRESS_H

#include "../net/IpAddress.h"
#include "../net/Resolver.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class ServerAddress
{
public:
    using Found = std::function<void(const std::vector<IpAddress>& addresses, unsigned short port)>;

    // `resolver` looks host names up; it must outlive this object.
    ServerAddress(const wxString& host, const wxString& port, Resolver& resolver);
    ~ServerAddress();
    ServerAddress(const ServerAddress&) = delete;
    ServerAddress& operator=(const ServerAddress&) = delete;

    // The two texts as typed, and "host:port" as the log shows them.
    const wxString& Host() const { return m_host; }
    const wxString& Port() const { return m_port; }
    wxString Text() const { return HostAndPort(m_host, m_port); }
    // The host was typed as an address, not a name.
    bool Numeric() const;

    // An address typed as digits is used as it is; a host name is looked up
    // off the event loop, and `go` runs when the answer comes, if
    // `stillWanted` then (the role may have stopped, or a connection come up
    // meanwhile). Every try reports each of the two texts that cannot be
    // used, in that order, and goes nowhere then.
    void Find(std::function<bool()> stillWanted, Found go);

private:
    // Logs why the port cannot be used, if it cannot; true then.
    static bool ReportUnusablePort(bool portSet, unsigned short port);

    wxString m_host;
    wxString m_port;
    Resolver& m_resolver;
};

#endif
