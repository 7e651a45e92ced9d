// An IPv4 or IPv6 address as a value, with the conversions the roles need:
// from and to numeric text, to and from the toolkit's socket addresses, and
// the "address:port" form the log and the status bar show.
#ifndef QUILLON_NET_IPADDRESS_H
#define QUILLON_NET_IPADDRESS_H

#include <wx/sckaddr.h>
#include <wx/string.h>

#include <array>
#include <memory>
#include <string>

struct sockaddr;
struct sockaddr_storage;

class IpAddress
{
public:
    enum class Family
    {
        none,
        v4,
        v6
    };

    IpAddress() = default;

    // A numeric address: dotted IPv4, or IPv6 with or without brackets and
    // with or without a zone ("fe80::1%eth0", "fe80::1%2"). Never looks
    // anything up; false for anything else, a host name included.
    static bool FromText(const std::string& text, IpAddress& address);
    static bool FromSockaddr(const sockaddr* from, IpAddress& address);
    // The address and port of a toolkit socket address (a peer, say).
    static bool FromWx(const wxSockAddress& from, IpAddress& address, unsigned short& port);

    Family family() const { return m_family; }
    // The zone of an IPv6 address (interface name or index), empty if none.
    const std::string& zone() const { return m_zone; }
    // Numeric text: dotted IPv4, compressed IPv6 without brackets, with its
    // zone after "%" if it has one.
    std::string Text() const;
    // The toolkit's address for this address and `port`, ready to listen on
    // or connect to without any lookup.
    std::unique_ptr<wxIPaddress> ToWx(unsigned short port) const;
    // The system's socket address for this address and `port`, a zone
    // given by name or index included; its size, or 0 if there is none.
    int ToSockaddr(unsigned short port, sockaddr_storage& to) const;

    bool operator==(const IpAddress& other) const
    {
        return m_family == other.m_family && m_bytes == other.m_bytes && m_zone == other.m_zone;
    }
    bool operator<(const IpAddress& other) const
    {
        if (m_family != other.m_family)
            return m_family < other.m_family;
        return m_bytes != other.m_bytes ? m_bytes < other.m_bytes : m_zone < other.m_zone;
    }

private:
    Family m_family = Family::none;
    std::array<unsigned char, 16> m_bytes{}; // IPv4 uses the first four
    std::string m_zone;
};

// An address with a port: where a datagram comes from or goes to.
struct Endpoint
{
    IpAddress address;
    unsigned short port = 0;

    bool operator==(const Endpoint& other) const { return address == other.address && port == other.port; }
    bool operator<(const Endpoint& other) const
    {
        return address == other.address ? port < other.port : address < other.address;
    }
};

// "host:port", with an IPv6 literal in brackets ("[::1]:3000") so that the
// port cannot be mistaken for part of the address.
wxString HostAndPort(const wxString& host, const wxString& port);

// The same for an address and port number: "127.0.0.1:3000",
// "[fe80::1%eth0]:3000".
wxString BracketedAddress(const IpAddress& address, unsigned short port);
inline wxString BracketedAddress(const Endpoint& endpoint)
{
    return BracketedAddress(endpoint.address, endpoint.port);
}

// An IPv6 literal loses its brackets; anything else stays as it is.
std::string WithoutBrackets(const std::string& host);

#endif
