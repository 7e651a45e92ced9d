// The system's own list of interface addresses, converted into entries:
// getifaddrs on Linux, GetAdaptersAddresses on Windows. The conversions are
// declared here so that a list made by hand can be put through them.
#ifndef QUILLON_NET_INTERFACELIST_H
#define QUILLON_NET_INTERFACELIST_H

#include "InterfaceAddresses.h"

#ifdef _WIN32
// winsock2.h before anything that may bring in windows.h and its winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h after the sockets headers, which it needs.
#include <iphlpapi.h>
#else
#include <ifaddrs.h>
#endif

#include <vector>

#ifdef _WIN32
// One entry per IPv4 or IPv6 unicast address of each adapter, in list order.
// Up is the adapter's operational state; loopback is its interface type.
std::vector<InterfaceAddress> AdapterEntries(const IP_ADAPTER_ADDRESSES* adapters);
#else
// One entry per IPv4 or IPv6 address in the list, in list order.
std::vector<InterfaceAddress> InterfaceEntries(const ifaddrs* list);
#endif

#endif
