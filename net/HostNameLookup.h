// The host's own IPv4 addresses as its name resolves them: the fallback
// where the system does not list its network interfaces.
#ifndef QUILLON_NET_HOSTNAMELOOKUP_H
#define QUILLON_NET_HOSTNAMELOOKUP_H

#include <string>
#include <vector>

// Appends the dotted text of every IPv4 address the host's name resolves
// to, in resolver order; false when the name cannot be read or resolved.
// The name server may take its whole time-out to answer, so the window
// calls this on a worker thread, never on its own. gethostbyname keeps its
// answer in storage that its callers share; the program calls it nowhere
// else and looks its host name up once, so that thread has it to itself.
bool LookUpHostNameAddresses(std::vector<std::string>& addresses);
// The same for the name `name`.
bool LookUpNameAddresses(const char* name, std::vector<std::string>& addresses);

#endif
