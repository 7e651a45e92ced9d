#include "Pem.h"

#include "OpenSslErrors.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>

namespace {

// Bytes in memory as a read-only BIO; an empty one for what an int cannot
// count (more than ReadFileBytes ever reads).
BioPtr MemoryBio(const std::string& bytes)
{
    const int size = bytes.size() > static_cast<size_t>(INT_MAX) ? 0 : static_cast<int>(bytes.size());
    return BioPtr(BIO_new_mem_buf(bytes.data(), size));
}

// The passphrase callback: never prompts, only notes that a passphrase was
// wanted. Without one, OpenSSL would ask on the terminal.
int RefusePassphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* asked)
{
    *static_cast<bool*>(asked) = true;
    return -1;
}

std::string Drain(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

} // namespace

PemCertificates ParsePemCertificates(const std::string& bytes)
{
    PemCertificates result;
    const BioPtr bio = MemoryBio(bytes);
    ERR_clear_error();
    bool asked = false;
    while (X509* certificate = PEM_read_bio_X509_AUX(bio.get(), nullptr, RefusePassphrase, &asked))
        result.certificates.emplace_back(certificate);
    // Reading ends at the end of the bytes (no more start lines) or at a
    // block it could not read.
    const unsigned long error = ERR_peek_last_error();
    if (error != 0 && !(ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)) {
        result.damaged = true;
        result.damage = FirstErrorReason();
    }
    ERR_clear_error();
    return result;
}

PemKey ParsePemPrivateKey(const std::string& bytes)
{
    PemKey result;
    const BioPtr bio = MemoryBio(bytes);
    ERR_clear_error();
    result.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, RefusePassphrase, &result.passphrase));
    if (result.key)
        result.passphrase = false;
    ERR_clear_error();
    return result;
}

std::string PrivateKeyPem(EVP_PKEY* key)
{
    // Memory that OpenSSL wipes before it frees it.
    const BioPtr bio(BIO_new(BIO_s_secmem()));
    if (!PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        return std::string();
    return Drain(bio.get());
}

std::string CertificatePem(X509* certificate)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(bio.get(), certificate))
        return std::string();
    return Drain(bio.get());
}
