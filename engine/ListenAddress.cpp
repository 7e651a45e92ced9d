/*
 * Checks the address before the port and stops at the first failure with one log line, so `where`
 * may be partly filled when the result is false.
 */
#include "ListenAddress.h"

#include <wx/log.h>

bool ReadListenAddress(const wxString& ip, const wxString& port, Endpoint& where)
{
    if (!IpAddress::FromText(ip.utf8_string(), where.address)) {
        // Passed as an argument, a percent sign typed in the address is not read as a format.
        wxLogMessage("%s", "Error in setting server ip address: " + ip);
        return false;
    }
    wxIPV4address portOnly; // reads a port number or a service name
    if (!portOnly.Service(port)) {
        wxLogMessage("Error in setting server ip/port");
        return false;
    }
    where.port = portOnly.Service();
    if (where.port == 0) {
        wxLogMessage("Error: cannot listen on port 0; choose a Server Port from 1 to 65535");
        return false;
    }
    return true;
}
