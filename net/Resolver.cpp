/*
 * Looks up a host's addresses and hands them to a callback. Start passes copies of the lookup
 * function and host to m_work; Deliver takes the result back, and a generation number tells
 * whether it is still wanted.
 */
#include "Resolver.h"

#include <algorithm>

#ifdef __WINDOWS__
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

Resolver::Resolver()
    : m_lookUp(SystemLookUp)
{}

std::vector<IpAddress> Resolver::SystemLookUp(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<IpAddress> addresses;
    // A failed lookup gives an empty list, which the callback still receives.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        IpAddress address;
        if (IpAddress::FromSockaddr(entry->ai_addr, address) &&
            std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

void Resolver::Start(const std::string& host, Done done)
{
    const unsigned long generation = ++m_generation;
    m_done = std::move(done);
    m_busy = true;
    m_work.Run<std::vector<IpAddress>>(
        [lookUp = m_lookUp, host] { return lookUp(host); },
        [this, generation](const std::vector<IpAddress>& addresses) { Deliver(generation, addresses); });
}

void Resolver::Cancel()
{
    ++m_generation;
    m_busy = false;
    m_done = nullptr;
}

void Resolver::Deliver(unsigned long generation, const std::vector<IpAddress>& addresses)
{
    // Start makes the generation 1 and Cancel makes it 2, so the late result carrying 1 stops
    // here.
    if (generation != m_generation)
        return; // cancelled, or overtaken by a newer lookup
    m_busy = false;
    // Moved out before the call, so that a callback may itself call Start without losing the new
    // one.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(addresses);
}
