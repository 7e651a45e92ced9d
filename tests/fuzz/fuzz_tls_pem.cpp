// libFuzzer target for the PEM files Quillon reads: the certificate and key
// files of the TLS settings, and the self-signed pair it writes itself and
// loads on later runs. Each input is a file of any bytes; an input with a
// line "=====" is also read as a pair, the certificate file before that
// line and the key file after it. A broken promise aborts, and libFuzzer
// keeps the input that broke it.
#include "tls/CertificateText.h"
#include "tls/CredentialFiles.h"
#include "tls/Pem.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "PEM reading broke a promise: %s\n", promise);
        std::abort();
    }
}

// A line the log shows: one line of text, whatever the file held.
bool OneLine(const std::string& text)
{
    return text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

std::string Der(X509* certificate)
{
    unsigned char* bytes = nullptr;
    const int size = i2d_X509(certificate, &bytes);
    std::string der = size > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)) : "";
    OPENSSL_free(bytes);
    return der;
}

void CheckCertificates(const std::string& bytes)
{
    const PemCertificates parsed = ParsePemCertificates(bytes);
    Require(!parsed.damaged || !parsed.damage.empty(), "damage comes with a reason");
    for (const X509Ptr& certificate : parsed.certificates) {
        // What is written back reads as the very same certificate.
        const PemCertificates again = ParsePemCertificates(CertificatePem(certificate.get()));
        Require(again.certificates.size() == 1 && !again.damaged, "a certificate written as PEM reads back");
        Require(Der(again.certificates.front().get()) == Der(certificate.get()),
                "a certificate reads back byte for byte");
        const std::string line = CertificateLine("Server certificate", certificate.get());
        Require(OneLine(line), "a certificate is described in one line");
        Require(Sha256Fingerprint(certificate.get()).size() == 32 * 3 - 1, "a fingerprint is 32 hex pairs");
    }
}

void CheckKey(const std::string& bytes)
{
    const PemKey parsed = ParsePemPrivateKey(bytes);
    Require(!(parsed.key && parsed.passphrase), "a key read was not refused for a passphrase");
    if (!parsed.key)
        return;
    const PemKey again = ParsePemPrivateKey(PrivateKeyPem(parsed.key.get()));
    Require(again.key && EVP_PKEY_eq(again.key.get(), parsed.key.get()) == 1,
            "a key written as PEM reads back");
}

void CheckPair(const std::string& certificate, const std::string& key)
{
    Identity identity;
    std::string error;
    const bool loaded = IdentityFromPem({"Server certificate", "cert.pem"}, certificate,
                                        {"Server key", "key.pem"}, key, identity, error);
    Require(loaded == error.empty(), "a pair loads, or says why not");
    Require(OneLine(error), "why a pair does not load is one line");
    Require(!loaded || (!identity.chain.empty() && identity.key),
            "a loaded pair has a certificate and a key");
    Require(!loaded || X509_check_private_key(identity.chain.front().get(), identity.key.get()) == 1,
            "a loaded pair's key is its certificate's");
    // The error names files by label and path only, never their bytes.
    Require(error.size() < 200, "why a pair does not load is short");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckCertificates(input);
    CheckKey(input);
    const size_t split = input.find("\n=====\n");
    if (split != std::string::npos)
        CheckPair(input.substr(0, split + 1), input.substr(split + 7));
    else
        CheckPair(input, input);
    Require(ERR_peek_error() == 0, "no error is left behind for the next caller");
    return 0;
}
