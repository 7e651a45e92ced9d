// The server's address as the user typed it, as the name its certificate
// must carry: an IP address, checked as one, or a DNS name, checked as one
// and sent in the handshake (SNI).
#ifndef QUILLON_TLS_PEERNAME_H
#define QUILLON_TLS_PEERNAME_H

#include <string>

struct PeerName
{
    std::string text; // without brackets, IPv6 zone or the final dot
    bool ipAddress;   // an IPv4 or IPv6 literal
};

PeerName PeerNameOf(const std::string& typed);

#endif
