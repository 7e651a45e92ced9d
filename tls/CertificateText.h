// A certificate in words, as the log shows it: its names in OpenSSL's
// one-line RFC 2253 form, its validity in UTC and its SHA-256 fingerprint
// as `openssl x509 -fingerprint -sha256` prints it.
#ifndef QUILLON_TLS_CERTIFICATETEXT_H
#define QUILLON_TLS_CERTIFICATETEXT_H

#include <openssl/x509.h>

#include <string>

// "AB:CD:..." (32 upper-case hex pairs joined by colons).
std::string Sha256Fingerprint(X509* certificate);

// "CN=device.local,O=Example" (the most significant part last, special and
// non-ASCII characters escaped, as RFC 2253 has it).
std::string NameText(const X509_NAME* name);

// "2026-01-01 00:00:00 UTC".
std::string TimeText(const ASN1_TIME* time);

// "WHO: subject ...; issuer ...; valid from ... to ...; SHA-256 ...", where
// WHO is "Server certificate" or "Client certificate".
std::string CertificateLine(const std::string& who, X509* certificate);

#endif
