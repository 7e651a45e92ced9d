#include "IpAddress.h"

#include <cstring>

#ifdef __WINDOWS__
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

std::string WithoutBrackets(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool IpAddress::FromText(const std::string& text, IpAddress& address)
{
    const std::string bare = WithoutBrackets(text);
    IpAddress parsed;
    if (bare == text && inet_pton(AF_INET, text.c_str(), parsed.m_bytes.data()) == 1) {
        parsed.m_family = Family::v4;
    } else if (inet_pton(AF_INET6, bare.c_str(), parsed.m_bytes.data()) == 1) {
        parsed.m_family = Family::v6;
    } else {
        return false;
    }
    address = parsed;
    return true;
}

bool IpAddress::FromSockaddr(const sockaddr* from, IpAddress& address)
{
    if (!from)
        return false;
    IpAddress parsed;
    if (from->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(from);
        std::memcpy(parsed.m_bytes.data(), &v4->sin_addr, 4);
        parsed.m_family = Family::v4;
    } else if (from->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(from);
        std::memcpy(parsed.m_bytes.data(), &v6->sin6_addr, 16);
        parsed.m_family = Family::v6;
    } else {
        return false;
    }
    address = parsed;
    return true;
}

bool IpAddress::FromWx(const wxSockAddress& from, IpAddress& address, unsigned short& port)
{
    const sockaddr* raw = from.GetAddressData();
    if (!FromSockaddr(raw, address))
        return false;
    // The port sits at the same place in both families' addresses.
    port = ntohs(reinterpret_cast<const sockaddr_in*>(raw)->sin_port);
    return true;
}

std::string IpAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (m_family == Family::v4)
        inet_ntop(AF_INET, m_bytes.data(), text, sizeof text);
    else if (m_family == Family::v6)
        inet_ntop(AF_INET6, m_bytes.data(), text, sizeof text);
    return text;
}

std::unique_ptr<wxIPaddress> IpAddress::ToWx(unsigned short port) const
{
    std::unique_ptr<wxIPaddress> address;
    if (m_family == Family::v4) {
        auto v4 = std::make_unique<wxIPV4address>();
        // The dotted text, not the number: the toolkit's numeric form also
        // asks the name server for the address's host name, which can hold
        // the window for the resolver's whole time-out.
        v4->Hostname(wxString::FromAscii(Text().c_str()));
        address = std::move(v4);
    } else if (m_family == Family::v6) {
        auto v6 = std::make_unique<wxIPV6address>();
        unsigned char bytes[16];
        std::memcpy(bytes, m_bytes.data(), sizeof bytes);
        v6->Hostname(bytes);
        address = std::move(v6);
    } else {
        return address;
    }
    address->Service(port);
    return address;
}

wxString HostAndPort(const wxString& host, const wxString& port)
{
    IpAddress address;
    if (IpAddress::FromText(host.utf8_string(), address) && address.family() == IpAddress::Family::v6)
        return "[" + wxString::FromUTF8(WithoutBrackets(host.utf8_string())) + "]:" + port;
    return host + ":" + port;
}
