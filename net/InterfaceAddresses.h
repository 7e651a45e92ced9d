// The host's addresses as its network interfaces report them, and which of
// them the "Server IP" choice offers, in what order.
#ifndef QUILLON_NET_INTERFACEADDRESSES_H
#define QUILLON_NET_INTERFACEADDRESSES_H

#include <string>
#include <vector>

// One address of one network interface.
struct InterfaceAddress
{
    std::string interfaceName;
    int family;          // AF_INET or AF_INET6
    std::string address; // numeric text, as inet_ntop writes it
    bool up;             // the interface is up (IFF_UP; on Windows IfOperStatusUp)
    bool loopback;       // the interface is a loopback one (IFF_LOOPBACK; on
                         // Windows IF_TYPE_SOFTWARE_LOOPBACK)
};

// Replaces `addresses` with every IPv4 and IPv6 address of this host's
// interfaces (on Windows, its adapters), in the order the system lists
// them; false when reading the list failed.
bool ReadInterfaceAddresses(std::vector<InterfaceAddress>& addresses);

// The addresses worth listening on, in the order offered: IPv4 before IPv6,
// within each non-loopback before loopback, within that in list order.
// Left out: interfaces that are down, IPv6 link-local addresses (fe80::/10,
// useless without the interface's scope), text that is not a numeric
// address of its family, and repeats of an address already offered. An
// address counts as loopback when its interface is one or when the address
// itself is (127.0.0.0/8, ::1). Addresses come out in canonical text (IPv6
// compressed); empty when nothing is worth offering.
std::vector<std::string> OrderHostAddresses(const std::vector<InterfaceAddress>& addresses);

#endif
