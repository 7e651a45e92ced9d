// Host-name lookups off the event loop. A lookup can take seconds (a name
// server that does not answer); it runs on a worker thread, and its result
// comes back as an event. A lookup that is cancelled, or overtaken by a newer
// one, is simply never reported.
#ifndef QUILLON_NET_RESOLVER_H
#define QUILLON_NET_RESOLVER_H

#include "../background/BackgroundWork.h"
#include "IpAddress.h"

#include <functional>
#include <string>
#include <vector>

class Resolver
{
public:
    // Resolves a host name to its IPv4 and IPv6 addresses, waiting as long as
    // it takes; empty when the name does not resolve. Runs on a worker thread.
    using LookUp = std::function<std::vector<IpAddress>(const std::string& host)>;
    using Done = std::function<void(const std::vector<IpAddress>& addresses)>;

    Resolver();

    // The system's resolver (getaddrinfo).
    static std::vector<IpAddress> SystemLookUp(const std::string& host);
    // Tests put a lookup of their own here, to make it slow or fail.
    void SetLookUp(LookUp lookUp) { m_lookUp = std::move(lookUp); }

    // Starts looking `host` up; `done` runs on the GUI thread with the result,
    // unless the lookup is cancelled or another one is started first.
    void Start(const std::string& host, Done done);
    void Cancel();
    bool Busy() const { return m_busy; }

private:
    void Deliver(unsigned long generation, const std::vector<IpAddress>& addresses);

    LookUp m_lookUp;
    Done m_done;
    unsigned long m_generation = 0;
    bool m_busy = false;
    BackgroundWork m_work; // last, so it closes first
};

#endif
