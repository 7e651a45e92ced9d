/*
 * Reads a PEM certificate with OpenSSL, gives its DER bytes to the Windows certificate store and
 * keeps the context that comes back. The other methods work from that context: null means that
 * nothing was added, seenAfresh looks for its equal in a newly opened store, and the destructor
 * deletes through it.
 */
#include "SystemStoreCertificate.h"

#include <windows.h>

#include <wincrypt.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

namespace {

// The certificate's DER bytes.
std::vector<unsigned char> Der(const std::string& pemPath)
{
    std::vector<unsigned char> der;
    FILE* file = std::fopen(pemPath.c_str(), "rb");
    if (!file)
        return der;
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate)
        return der;
    // The first call only measures. The second writes and moves the pointer it is given, hence the
    // separate `at`.
    const int size = i2d_X509(certificate, nullptr);
    if (size > 0) {
        der.resize(static_cast<size_t>(size));
        unsigned char* at = der.data();
        i2d_X509(certificate, &at);
    }
    X509_free(certificate);
    return der;
}

HCERTSTORE OpenRoot()
{
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

} // namespace

SystemStoreCertificate::SystemStoreCertificate(const std::string& pemPath)
{
    const std::vector<unsigned char> der = Der(pemPath);
    const HCERTSTORE store = der.empty() ? nullptr : OpenRoot();
    if (!store)
        return;
    // An equal certificate left in the store is replaced, so it does not make the add fail.
    PCCERT_CONTEXT added = nullptr;
    if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, &added))
        m_added = added;
    // The context stays valid after this, as it holds its own reference to the store.
    CertCloseStore(store, 0);
}

bool SystemStoreCertificate::seenAfresh() const
{
    if (!m_added)
        return false;
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store)
        return false;
    const auto* mine = static_cast<PCCERT_CONTEXT>(m_added);
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, nullptr);
    if (found)
        CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
    return found != nullptr;
}

SystemStoreCertificate::~SystemStoreCertificate()
{
    // Deleting also frees the context, so no separate free follows.
    if (m_added)
        CertDeleteCertificateFromStore(static_cast<PCCERT_CONTEXT>(m_added));
}
