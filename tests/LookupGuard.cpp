// A library preloaded into every test process (and into the program the
// process tests start) that keeps the tests off the name service. It answers
// what needs no name server as the system would: no host at all,
// "localhost", numeric text, and the reverse look-up of 127.0.0.1 and ::1.
// Any other forward or reverse look-up ends the process at once with the
// call and its argument on standard error, so a test that would have asked
// the machine's name server fails instead, and says where.
//
// Tests stand in for a slow name server through it: each address or name in
// QUILLON_SLOW_LOOKUP (comma-separated) is looked up, in either direction,
// for QUILLON_SLOW_LOOKUP_MS milliseconds (3000 if unset), and then fails.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

template <typename Function>
Function Real(const char* name)
{
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "lookup guard: %s not found in the system's libraries\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

int RealGetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto real = Real<GetAddrInfo>("getaddrinfo");
    return real(node, service, hints, result);
}

bool IsLocalhost(const char* name)
{
    return strcasecmp(name, "localhost") == 0 || strcasecmp(name, "localhost.") == 0;
}

// Numeric text is parsed by the system without a name server; IPv6 with a
// zone included, even a zone that names no interface (the system refuses
// that without asking anyone).
bool IsNumeric(const char* name)
{
    const char* percent = std::strchr(name, '%');
    if (percent && static_cast<size_t>(percent - name) < INET6_ADDRSTRLEN) {
        char address[INET6_ADDRSTRLEN] = {};
        std::memcpy(address, name, static_cast<size_t>(percent - name));
        in6_addr parsed;
        if (inet_pton(AF_INET6, address, &parsed) == 1)
            return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* parsed = nullptr;
    if (RealGetAddrInfo(name, nullptr, &hints, &parsed) != 0)
        return false;
    freeaddrinfo(parsed);
    return true;
}

// The numeric text of an address given as raw bytes of `family`.
void AddressText(const void* bytes, int family, char* text, size_t size)
{
    if (!inet_ntop(family, bytes, text, static_cast<socklen_t>(size)))
        std::snprintf(text, size, "(address of family %d)", family);
}

bool IsLoopbackAnswered(const char* text)
{
    return std::strcmp(text, "127.0.0.1") == 0 || std::strcmp(text, "::1") == 0;
}

// Whether `what` (a name, or an address as text) is one the tests asked to
// be slow; then waits as a slow name server would.
bool WaitedAsSlow(const char* what)
{
    const char* list = std::getenv("QUILLON_SLOW_LOOKUP");
    if (!list || !what)
        return false;
    const size_t length = std::strlen(what);
    bool listed = false;
    for (const char* entry = list; *entry && !listed;) {
        const char* end = std::strchr(entry, ',');
        const size_t entryLength = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        listed = entryLength == length && strncasecmp(entry, what, length) == 0;
        entry += entryLength + (end ? 1 : 0);
    }
    if (!listed)
        return false;
    const char* ms = std::getenv("QUILLON_SLOW_LOOKUP_MS");
    const long wait = ms ? std::strtol(ms, nullptr, 10) : 3000;
    timespec left{wait / 1000, (wait % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return true;
}

[[noreturn]] void Refuse(const char* call, const char* argument)
{
    // One write, so that lines of several threads do not mix.
    char line[512];
    const int n = std::snprintf(line, sizeof line,
                                "lookup guard: %s(\"%s\") would ask the name service; tests may look up only "
                                "localhost, numeric text, 127.0.0.1 and ::1\n",
                                call, argument ? argument : "(null)");
    if (n > 0)
        (void)!write(STDERR_FILENO, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    std::abort();
}

// For a forward look-up of `name`: true when the system may answer it,
// false when it is a slow stand-in that has waited and must now fail.
bool ForwardAllowed(const char* call, const char* name)
{
    if (!name || IsLocalhost(name) || IsNumeric(name))
        return true;
    if (WaitedAsSlow(name))
        return false;
    Refuse(call, name);
}

// For a reverse look-up of the address `bytes` of `family`, likewise.
bool ReverseAllowed(const char* call, const void* bytes, int family)
{
    char text[INET6_ADDRSTRLEN + 32];
    AddressText(bytes, family, text, sizeof text);
    if (IsLoopbackAnswered(text))
        return true;
    if (WaitedAsSlow(text))
        return false;
    Refuse(call, text);
}

const void* SockaddrBytes(const sockaddr* address, int& family)
{
    family = address ? address->sa_family : AF_UNSPEC;
    if (family == AF_INET)
        return &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    if (family == AF_INET6)
        return &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return nullptr;
}

} // namespace

extern "C" {

// Found by name, so a test can tell the guard is in even where another
// preloaded library (the address sanitizer's) intercepts the same calls
// first and passes them on to it.
int quillon_lookup_guard_loaded()
{
    return 1;
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    const bool numericOnly = hints && (hints->ai_flags & AI_NUMERICHOST);
    if (!numericOnly && !ForwardAllowed("getaddrinfo", node))
        return EAI_NONAME;
    return RealGetAddrInfo(node, service, hints, result);
}

hostent* gethostbyname(const char* name)
{
    static const auto real = Real<hostent* (*)(const char*)>("gethostbyname");
    if (!ForwardAllowed("gethostbyname", name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(name);
}

hostent* gethostbyname2(const char* name, int family)
{
    static const auto real = Real<hostent* (*)(const char*, int)>("gethostbyname2");
    if (!ForwardAllowed("gethostbyname2", name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(name, family);
}

int gethostbyname_r(const char* name, hostent* entry, char* buffer, size_t size, hostent** result, int* error)
{
    static const auto real =
        Real<int (*)(const char*, hostent*, char*, size_t, hostent**, int*)>("gethostbyname_r");
    if (!ForwardAllowed("gethostbyname_r", name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    return real(name, entry, buffer, size, result, error);
}

int gethostbyname2_r(const char* name, int family, hostent* entry, char* buffer, size_t size,
                     hostent** result, int* error)
{
    static const auto real =
        Real<int (*)(const char*, int, hostent*, char*, size_t, hostent**, int*)>("gethostbyname2_r");
    if (!ForwardAllowed("gethostbyname2_r", name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    return real(name, family, entry, buffer, size, result, error);
}

hostent* gethostbyaddr(const void* address, socklen_t length, int family)
{
    static const auto real = Real<hostent* (*)(const void*, socklen_t, int)>("gethostbyaddr");
    if (!ReverseAllowed("gethostbyaddr", address, family)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(address, length, family);
}

int gethostbyaddr_r(const void* address, socklen_t length, int family, hostent* entry, char* buffer,
                    size_t size, hostent** result, int* error)
{
    static const auto real =
        Real<int (*)(const void*, socklen_t, int, hostent*, char*, size_t, hostent**, int*)>(
            "gethostbyaddr_r");
    if (!ReverseAllowed("gethostbyaddr_r", address, family)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    return real(address, length, family, entry, buffer, size, result, error);
}

int getnameinfo(const sockaddr* address, socklen_t length, char* host, socklen_t hostLength, char* service,
                socklen_t serviceLength, int flags)
{
    static const auto real =
        Real<int (*)(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int)>("getnameinfo");
    const bool asksName = host && hostLength > 0 && !(flags & NI_NUMERICHOST);
    int family = AF_UNSPEC;
    const void* bytes = SockaddrBytes(address, family);
    if (asksName && bytes && !ReverseAllowed("getnameinfo", bytes, family)) {
        // A name server that gave no answer: the numeric form, as the system
        // gives it then, unless a name was required.
        if (flags & NI_NAMEREQD)
            return EAI_AGAIN;
        flags |= NI_NUMERICHOST;
    }
    return real(address, length, host, hostLength, service, serviceLength, flags);
}

} // extern "C"
