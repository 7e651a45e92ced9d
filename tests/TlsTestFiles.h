// The certificates and keys the TLS tests use, made at run time with
// OpenSSL in a temporary folder: a CA and what it signs, a self-signed
// certificate, an expired one, one for another host, a client's, and the
// files that must be refused.
#ifndef QUILLON_TESTS_TLSTESTFILES_H
#define QUILLON_TESTS_TLSTESTFILES_H

#include <cstddef>
#include <string>

struct TlsTestFiles
{
    std::string folder;
    std::string ca; // "CN=Quillon Test CA"
    // "O=Müller, Test & Co" and "CN=localhost", for localhost, 127.0.0.1
    // and ::1, valid from 2020-01-01 00:00:00 to 2049-12-31 23:59:59 UTC;
    // signed by the CA.
    std::string server, serverKey;
    std::string chained, chainedKey;       // signed by an intermediate CA, which follows it in the file
    std::string selfSigned, selfSignedKey; // localhost and 127.0.0.1, its own issuer
    std::string expired, expiredKey;       // signed by the CA, expired a day ago
    std::string otherHost, otherHostKey;   // other.example only; signed by the CA
    std::string client, clientKey;         // "CN=Test Client", signed by the CA
    std::string strangerClient, strangerClientKey; // a client certificate that is its own issuer
    std::string passphraseKey;                     // serverKey's key under a passphrase
    std::string legacyPassphraseKey;               // the same in the traditional EC form
    std::string otherKey;                          // a key of no certificate here
    std::string combined;                          // server and serverKey in one file
    std::string notPem;                            // plain text
    std::string missing;                           // no such file
};

// The files, made in a new temporary folder at the first call and removed
// when the test program ends.
const TlsTestFiles& TestFiles();

// The whole of a file, and a file written whole.
std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& bytes);

// `size` bytes at random, the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed);

// The SHA-256 fingerprint of the first certificate in a file, as the log
// shows it.
std::string FingerprintOf(const std::string& certificatePath);

#endif
