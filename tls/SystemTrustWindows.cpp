#include "SystemTrust.h"

#include <openssl/err.h>
#include <openssl/x509.h>

// windows.h before wincrypt.h, which needs its types.
#include <windows.h>

#include <wincrypt.h>

// Windows keeps its trusted roots in the system store "ROOT", not in files
// OpenSSL knows: each is copied into the store as it is there (DER).
bool AddSystemTrust(X509_STORE* store)
{
    HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
    if (!system)
        return false;
    for (PCCERT_CONTEXT entry = CertEnumCertificatesInStore(system, nullptr); entry;
         entry = CertEnumCertificatesInStore(system, entry)) {
        const unsigned char* der = entry->pbCertEncoded;
        X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(entry->cbCertEncoded));
        if (certificate) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    CertCloseStore(system, 0);
    ERR_clear_error();
    return true;
}
