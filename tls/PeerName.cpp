/*
 * Reduces typed text to one form, step by step: blanks, brackets and an IPv6 zone go before the IP
 * test, the final dot only after it, from DNS names alone.
 */
#include "PeerName.h"

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

namespace {

bool IsIpLiteral(const std::string& text)
{
    // Null means the text did not parse; after the free the pointer is only compared, not
    // followed.
    ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(text.c_str());
    ASN1_OCTET_STRING_free(bytes);
    return bytes != nullptr;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

} // namespace

PeerName PeerNameOf(const std::string& typed)
{
    std::string text = Trimmed(typed);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // A zone ("fe80::1%eth0") says which interface leads there; the
    // certificate names the address alone.
    const size_t zone = text.find('%');
    if (zone != std::string::npos && IsIpLiteral(text.substr(0, zone)))
        text.resize(zone);
    if (IsIpLiteral(text))
        return PeerName{text, true};
    // "example.com." becomes "example.com"; a lone dot stays.
    if (text.size() > 1 && text.back() == '.')
        text.pop_back();
    return PeerName{text, false};
}
