// The host's own IPv4 addresses as its name resolves them: the fallback
// where the system does not list its network interfaces.
#ifndef QUILLON_NET_HOSTNAMELOOKUP_H
#define QUILLON_NET_HOSTNAMELOOKUP_H

#include <string>
#include <vector>

// Appends the dotted text of every IPv4 address the host's name resolves
// to, in resolver order; false when the name cannot be read or resolved.
// May wait on the resolver.
bool LookUpHostNameAddresses(std::vector<std::string>& addresses);
// The same for the name `name`.
bool LookUpNameAddresses(const char* name, std::vector<std::string>& addresses);

#endif
