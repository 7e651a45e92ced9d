/*
 * Loads certificates and keys in two stages: a file is read into bytes, then the bytes are parsed
 * and checked, so callers that already hold the bytes can enter at the second stage. LoadIdentity
 * runs both stages for a certificate and its key, and the first failure supplies the line in
 * `error`. The parsing functions replace their output only on success, while LoadIdentity empties
 * its identity at the start.
 */
#include "CredentialFiles.h"

#include "FileBytes.h"
#include "Pem.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

namespace {

// Keys are read into memory that is wiped once they are parsed.
class WipedBytes
{
public:
    WipedBytes() = default;
    ~WipedBytes() { Wipe(); }
    // Not copyable, so that the key bytes aren't duplicated into a second object.
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    std::string& bytes() { return m_bytes; }
    void Wipe()
    {
        // OPENSSL_cleanse isn't optimized away, as a plain memset of memory about to be freed may
        // be. It has to come before clear(), after which the size is 0 and there is nothing left
        // to address.
        if (!m_bytes.empty())
            OPENSSL_cleanse(&m_bytes[0], m_bytes.size());
        m_bytes.clear();
    }

private:
    std::string m_bytes;
};

bool ReadCredentialFile(const CredentialFile& file, std::string& bytes, std::string& error)
{
    std::string reason;
    if (ReadFileBytes(file.path, bytes, reason))
        return true;
    error = std::string(file.label) + ": cannot read " + file.path + " (" + reason + ")";
    return false;
}

bool ChosenAlone(const CredentialFile& chosen, const CredentialFile& missing, std::string& error)
{
    // The result is false in every case, so LoadIdentity can return this call directly.
    error = std::string(chosen.label) + ": chosen without a " + missing.label;
    return false;
}

bool KeyMatches(const CredentialFile& certificate, const CredentialFile& keyFile, const Identity& identity,
                std::string& error)
{
    // front() needs a chain that isn't empty; IdentityFromPem gets here only after
    // CertificatesFromPem has succeeded.
    const bool matches = X509_check_private_key(identity.chain.front().get(), identity.key.get()) == 1;
    // A mismatch leaves an error in this thread's OpenSSL queue, where a later TLS failure could
    // be mistaken for it.
    ERR_clear_error();
    if (!matches)
        error = std::string(keyFile.label) + ": " + keyFile.path + " does not match the " +
                certificate.label + " " + certificate.path;
    return matches;
}

} // namespace

bool CertificatesFromPem(const CredentialFile& file, const std::string& bytes, CertificateList& certificates,
                         std::string& error)
{
    PemCertificates parsed = ParsePemCertificates(bytes);
    // Tested before the empty list, so that damage is reported as such and not as a file without
    // certificates.
    if (parsed.damaged) {
        error = std::string(file.label) + ": " + file.path + " holds a damaged PEM certificate (" +
                parsed.damage + ")";
        return false;
    }
    if (parsed.certificates.empty()) {
        error = std::string(file.label) + ": " + file.path + " holds no PEM certificate";
        return false;
    }
    certificates = std::move(parsed.certificates);
    return true;
}

bool PrivateKeyFromPem(const CredentialFile& file, const std::string& bytes, PkeyPtr& key, std::string& error)
{
    PemKey parsed = ParsePemPrivateKey(bytes);
    // Tested before the missing key, so that the user learns of the passphrase instead of reading
    // that there is no key.
    if (parsed.passphrase) {
        error = std::string(file.label) + ": " + file.path +
                " is protected by a passphrase. Keys protected by a passphrase are refused";
        return false;
    }
    if (!parsed.key) {
        error = std::string(file.label) + ": " + file.path + " holds no PEM private key";
        return false;
    }
    key = std::move(parsed.key);
    return true;
}

bool LoadCertificates(const CredentialFile& file, CertificateList& certificates, std::string& error)
{
    std::string bytes;
    return ReadCredentialFile(file, bytes, error) && CertificatesFromPem(file, bytes, certificates, error);
}

bool LoadIdentity(const CredentialFile& certificate, const CredentialFile& key, Identity& identity,
                  std::string& error)
{
    // Emptied first, so that neither a failure nor two empty paths leave an earlier identity in
    // use.
    identity = Identity();
    if (certificate.path.empty() && key.path.empty())
        return true;
    if (key.path.empty())
        return ChosenAlone(certificate, key, error);
    if (certificate.path.empty())
        return ChosenAlone(key, certificate, error);
    std::string certificateBytes;
    WipedBytes keyBytes;
    // && stops at the first failure, so a later step can't overwrite its line in `error`.
    return ReadCredentialFile(certificate, certificateBytes, error) &&
           ReadCredentialFile(key, keyBytes.bytes(), error) &&
           IdentityFromPem(certificate, certificateBytes, key, keyBytes.bytes(), identity, error);
}

bool IdentityFromPem(const CredentialFile& certificate, const std::string& certificateBytes,
                     const CredentialFile& key, const std::string& keyBytes, Identity& identity,
                     std::string& error)
{
    // Filled apart from `identity`, which therefore keeps its value if the key turns out not to
    // match.
    Identity loaded;
    if (!CertificatesFromPem(certificate, certificateBytes, loaded.chain, error) ||
        !PrivateKeyFromPem(key, keyBytes, loaded.key, error) || !KeyMatches(certificate, key, loaded, error))
        return false;
    identity = std::move(loaded);
    return true;
}
