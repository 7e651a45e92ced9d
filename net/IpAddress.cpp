#include "IpAddress.h"

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __WINDOWS__
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

std::string WithoutBrackets(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

namespace {

// The name of the interface with index `index`, or the index as digits
// where it has none: a zone as the user would write it.
std::string ZoneText(unsigned long index)
{
#ifndef __WINDOWS__
    // Windows users write zones as indexes; elsewhere names are the rule.
    char name[IF_NAMESIZE + 1] = {};
    if (if_indextoname(static_cast<unsigned>(index), name))
        return name;
#endif
    return std::to_string(index);
}

// The interface index a zone stands for: its digits, or its name; 0 if none.
unsigned long ZoneIndex(const std::string& zone)
{
    if (zone.empty())
        return 0;
    if (zone.find_first_not_of("0123456789") == std::string::npos)
        return std::strtoul(zone.c_str(), nullptr, 10);
#ifdef __WINDOWS__
    return 0;
#else
    return if_nametoindex(zone.c_str());
#endif
}

} // namespace

bool IpAddress::FromText(const std::string& text, IpAddress& address)
{
    const std::string bare = WithoutBrackets(text);
    const size_t percent = bare.find('%');
    const std::string numeric = bare.substr(0, percent);
    IpAddress parsed;
    if (bare == text && percent == std::string::npos &&
        inet_pton(AF_INET, text.c_str(), parsed.m_bytes.data()) == 1) {
        parsed.m_family = Family::v4;
    } else if (inet_pton(AF_INET6, numeric.c_str(), parsed.m_bytes.data()) == 1) {
        parsed.m_family = Family::v6;
        if (percent != std::string::npos) {
            parsed.m_zone = bare.substr(percent + 1);
            if (parsed.m_zone.empty())
                return false;
        }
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
        if (v6->sin6_scope_id != 0)
            parsed.m_zone = ZoneText(v6->sin6_scope_id);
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
    return m_zone.empty() ? std::string(text) : text + ("%" + m_zone);
}

std::unique_ptr<wxIPaddress> IpAddress::ToWx(unsigned short port) const
{
    std::unique_ptr<wxIPaddress> address;
    if (m_family == Family::v4) {
        auto v4 = std::make_unique<wxIPV4address>();
        // The dotted text, not the number: the toolkit's numeric form also
        // asks the name server for the address's host name, which can hold
        // the window for the resolver's whole time-out.
        if (!v4->Hostname(wxString::FromAscii(Text().c_str())))
            return nullptr;
        address = std::move(v4);
    } else if (m_family == Family::v6) {
        // The text as well, zone included: the toolkit parses numeric text
        // with the system's getaddrinfo, which looks nothing up and sets the
        // zone's index, and it offers no other way to set it.
        auto v6 = std::make_unique<wxIPV6address>();
        if (!v6->Hostname(wxString::FromUTF8(Text())))
            return nullptr;
        address = std::move(v6);
    } else {
        return address;
    }
    address->Service(port);
    return address;
}

int IpAddress::ToSockaddr(unsigned short port, sockaddr_storage& to) const
{
    to = {};
    if (m_family == Family::v4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        std::memcpy(&v4->sin_addr, m_bytes.data(), 4);
        return static_cast<int>(sizeof *v4);
    }
    if (m_family == Family::v6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        std::memcpy(&v6->sin6_addr, m_bytes.data(), 16);
        const unsigned long zone = ZoneIndex(m_zone);
        if (!m_zone.empty() && zone == 0)
            return 0; // no such interface: there is no address to go to
        v6->sin6_scope_id = static_cast<decltype(v6->sin6_scope_id)>(zone);
        return static_cast<int>(sizeof *v6);
    }
    return 0;
}

wxString HostAndPort(const wxString& host, const wxString& port)
{
    IpAddress address;
    if (IpAddress::FromText(host.utf8_string(), address) && address.family() == IpAddress::Family::v6)
        return "[" + wxString::FromUTF8(WithoutBrackets(host.utf8_string())) + "]:" + port;
    return host + ":" + port;
}

wxString BracketedAddress(const IpAddress& address, unsigned short port)
{
    return HostAndPort(wxString::FromUTF8(address.Text()), wxString::Format("%u", port));
}
