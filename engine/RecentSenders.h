// The senders a UDP server has heard from lately, so that each new one is
// announced once. A client that takes a fresh source port for every
// request (most CoAP, DNS and SNMP tools do) would otherwise grow the list
// for as long as the role runs: only the most recently seen are kept, and
// one forgotten and seen again is new again.
#ifndef QUILLON_ENGINE_RECENTSENDERS_H
#define QUILLON_ENGINE_RECENTSENDERS_H

#include "../net/IpAddress.h"

#include <cstddef>
#include <list>
#include <map>

class RecentSenders
{
public:
    static constexpr size_t kDefaultBound = 4096;

    explicit RecentSenders(size_t bound = kDefaultBound)
        : m_bound(bound)
    {}

    // Notes a datagram from `sender`; true when it is new (never seen, or
    // forgotten since).
    bool Seen(const Endpoint& sender);
    size_t Size() const { return m_order.size(); }

private:
    size_t m_bound;
    std::list<Endpoint> m_order; // most recently seen first
    std::map<Endpoint, std::list<Endpoint>::iterator> m_where;
};

#endif
