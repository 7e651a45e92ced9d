#include "SystemTrust.h"

#include <openssl/err.h>

// OpenSSL's default file and folder (Debian's /etc/ssl/certs); the folder's
// certificates are read when a chain needs them, not all now.
bool AddSystemTrust(X509_STORE* store)
{
    const bool added = X509_STORE_set_default_paths(store) == 1;
    ERR_clear_error();
    return added;
}
