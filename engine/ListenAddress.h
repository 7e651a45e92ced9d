// Where a server role listens: one of this host's addresses and the Server
// Port, as the user gave them.
#ifndef QUILLON_ENGINE_LISTENADDRESS_H
#define QUILLON_ENGINE_LISTENADDRESS_H

#include "../net/IpAddress.h"

#include <wx/string.h>

#include <functional>

// The address a server role listens on, asked again at each listen: the
// window's Server IP choice stays usable while the role runs, and a server
// that listens again after its client left takes the address chosen then.
using ListenIp = std::function<wxString()>;

// Reads `ip` (numeric) and `port` (a number or a service name) into
// `where`; false, with the reason in the log, when they name no place to
// listen on (port 0 included: nobody would be told the port the system
// picks).
bool ReadListenAddress(const wxString& ip, const wxString& port, Endpoint& where);

#endif
