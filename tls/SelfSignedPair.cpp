/*
 * Gives the server role an identity from two PEM files, or makes and keeps one.
 * LoadOrMakeSelfSignedPair asks LoadPair first; if a file is missing or the two do not load as a
 * pair, MakeSelfSignedIdentity builds a new key and certificate in memory and SavePair writes them
 * over what was there. A file that exists but cannot be read ends the call instead, so it is not
 * overwritten. The caller's identity takes the new pair only once both files are in place.
 */
#include "SelfSignedPair.h"

#include "FileBytes.h"
#include "OpenSslErrors.h"
#include "PeerName.h"
#include "Pem.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

const char* const kSelfSignedCertificateName = "tls-server-certificate.pem";
const char* const kSelfSignedKeyName = "tls-server-key.pem";

namespace {

const char* const kLabel = "Self-signed certificate";
// Where each file is written before it is renamed into place.
const char* const kPartSuffix = ".part";

// Valid from a day back, so that a client whose clock is somewhat behind
// takes it, for ten years.
const long kBackdateSeconds = 24L * 60 * 60;
// Counted from now, not from the backdated start, so the certificate spans 3651 days in all.
const int kValidDays = 3650;
// X.520's limit on a common name.
const size_t kMaxCommonName = 64;

bool SetRandomSerial(X509* certificate)
{
    // Random, because each certificate newly made for a host has the same issuer name and the
    // serial must tell them apart. Clearing the top bit leaves 127 random bits: a first byte of
    // 0xff becomes 0x7f.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    bytes[0] &= 0x7f; // positive, as RFC 5280 asks
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    const bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    return set;
}

bool AddName(GENERAL_NAMES* names, const std::string& text)
{
    const PeerName name = PeerNameOf(text);
    GENERAL_NAME* entry = nullptr;
    if (name.ipAddress) {
        ASN1_OCTET_STRING* address = a2i_IPADDRESS(name.text.c_str());
        if (!address)
            return false;
        entry = GENERAL_NAME_new();
        // set0 hands the string over to the entry; it must not be freed here.
        GENERAL_NAME_set0_value(entry, GEN_IPADD, address);
    } else {
        ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
        ASN1_STRING_set(dns, name.text.data(), static_cast<int>(name.text.size()));
        entry = GENERAL_NAME_new();
        GENERAL_NAME_set0_value(entry, GEN_DNS, dns);
    }
    return sk_GENERAL_NAME_push(names, entry) > 0;
}

// A DNS entry is an IA5String, which holds ASCII only. A name such as "büro" is turned down here
// and left out of the alternative names, while SetNames still takes it as the common name, in
// UTF-8.
bool IsAsciiHostName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f || c == ',')
            return false;
    }
    return true;
}

// The names a client may reach this host by: its name, and the loopback
// names and addresses.
bool AddAlternativeNames(X509* certificate, const std::string& hostName)
{
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    bool added = true;
    if (IsAsciiHostName(hostName) && hostName != "localhost")
        added = AddName(names, hostName);
    for (const char* loopback : {"localhost", "127.0.0.1", "::1"})
        added = added && AddName(names, loopback);
    // The extension is encoded from the names, not tied to them, so the stack is freed on success
    // and failure alike.
    added = added && X509_add1_ext_i2d(certificate, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT) == 1;
    GENERAL_NAMES_free(names);
    return added;
}

bool AddExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    const bool added = extension && X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A server certificate that is its own issuer, not a CA.
bool AddExtensions(X509* certificate)
{
    // Subject and issuer are the same certificate. "hash" is computed from its public key, which
    // must be set by now, and "keyid:always" copies the subject key identifier from the issuer, so
    // that extension has to be added first.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    return AddExtension(certificate, &context, NID_basic_constraints, "critical,CA:FALSE") &&
           AddExtension(certificate, &context, NID_ext_key_usage, "serverAuth") &&
           AddExtension(certificate, &context, NID_subject_key_identifier, "hash") &&
           AddExtension(certificate, &context, NID_authority_key_identifier, "keyid:always");
}

bool SetNames(X509* certificate, const std::string& hostName)
{
    // The limit is applied to UTF-8 bytes: 64 are taken, 65 fall back to "localhost". A longer
    // ASCII name is still listed in full among the alternative names.
    const std::string common =
        !hostName.empty() && hostName.size() <= kMaxCommonName ? hostName : std::string("localhost");
    // This points into the certificate, so the entry is added in place; the issuer gets a copy,
    // which is why it is set afterwards.
    X509_NAME* name = X509_get_subject_name(certificate);
    const auto* bytes = reinterpret_cast<const unsigned char*>(common.c_str());
    return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, bytes, -1, -1, 0) == 1 &&
           X509_set_issuer_name(certificate, name) == 1;
}

X509Ptr MakeCertificate(EVP_PKEY* key, const std::string& hostName)
{
    X509Ptr certificate(X509_new());
    // Each step runs only if those before it succeeded. The public key goes in before
    // AddExtensions, which hashes it, and signing comes last because the signature covers
    // everything set above.
    const bool made = certificate && X509_set_version(certificate.get(), X509_VERSION_3) == 1 &&
                      SetRandomSerial(certificate.get()) &&
                      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kBackdateSeconds) &&
                      X509_time_adj_ex(X509_getm_notAfter(certificate.get()), kValidDays, 0, nullptr) &&
                      SetNames(certificate.get(), hostName) && X509_set_pubkey(certificate.get(), key) == 1 &&
                      AddAlternativeNames(certificate.get(), hostName) && AddExtensions(certificate.get()) &&
                      X509_sign(certificate.get(), key, EVP_sha256()) > 0;
    return made ? std::move(certificate) : X509Ptr();
}

// The pair in the folder, when both files are there and make a pair.
// `unreadable` when a file is there but cannot be read: then it is not
// replaced either, and the error says why.
bool LoadPair(const std::string& certificatePath, const std::string& keyPath, Identity& identity,
              bool& unreadable, std::string& error)
{
    unreadable = false;
    if (!FileExists(certificatePath) || !FileExists(keyPath))
        return false;
    const auto read = [&error, &unreadable](const std::string& path, std::string& bytes) {
        std::string reason;
        // The || below stops at the first file that fails, so a second read cannot reset
        // unreadable.
        unreadable = !ReadFileBytes(path, bytes, reason);
        if (unreadable)
            error = std::string(kLabel) + ": cannot read " + path + " (" + reason + ")";
        return !unreadable;
    };
    std::string certificateBytes;
    std::string keyBytes;
    if (!read(certificatePath, certificateBytes) || !read(keyPath, keyBytes))
        return false;
    // Kept from the caller: files that do not load as a pair lead to a new one, not to an error.
    std::string mismatch;
    const bool loaded = IdentityFromPem({kLabel, certificatePath}, certificateBytes, {kLabel, keyPath},
                                        keyBytes, identity, mismatch);
    if (!keyBytes.empty())
        OPENSSL_cleanse(&keyBytes[0], keyBytes.size());
    return loaded;
}

bool WriteFile(const std::string& path, const std::string& bytes, bool privateFile, std::string& error)
{
    std::string reason;
    if (WriteNewFile(path, bytes, privateFile, reason))
        return true;
    error = std::string(kLabel) + ": cannot write " + path + " (" + reason + ")";
    return false;
}

bool MoveFile(const std::string& from, const std::string& to, std::string& error)
{
    std::string reason;
    if (MoveIntoPlace(from, to, reason))
        return true;
    error = std::string(kLabel) + ": cannot rename " + from + " to " + to + " (" + reason + ")";
    return false;
}

// Both files under temporary names first, then the key, then the
// certificate, into place.
bool SavePair(const Identity& identity, const std::string& certificatePath, const std::string& keyPath,
              std::string& error)
{
    std::string keyPem = PrivateKeyPem(identity.key.get());
    const std::string certificatePem = CertificatePem(identity.chain.front().get());
    const std::string keyPart = keyPath + kPartSuffix;
    const std::string certificatePart = certificatePath + kPartSuffix;
    const bool saved = !keyPem.empty() && !certificatePem.empty() &&
                       WriteFile(keyPart, keyPem, true, error) &&
                       WriteFile(certificatePart, certificatePem, false, error) &&
                       MoveFile(keyPart, keyPath, error) && MoveFile(certificatePart, certificatePath, error);
    if (!keyPem.empty())
        OPENSSL_cleanse(&keyPem[0], keyPem.size());
    if (!saved) {
        RemoveFile(keyPart);
        RemoveFile(certificatePart);
        // Writing and renaming fill error themselves; if it is still empty, turning the pair into
        // PEM failed.
        if (error.empty())
            error = std::string(kLabel) + ": cannot be written as PEM";
    }
    return saved;
}

} // namespace

bool MakeSelfSignedIdentity(const std::string& hostName, Identity& identity)
{
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return false;
    X509Ptr certificate = MakeCertificate(key.get(), hostName);
    if (!certificate)
        return false;
    identity.chain.clear();
    identity.chain.push_back(std::move(certificate));
    identity.key = std::move(key);
    return true;
}

bool LoadOrMakeSelfSignedPair(const std::string& folder, const std::string& hostName, Identity& identity,
                              std::string& certificatePath, bool& madeNow, std::string& error)
{
    if (folder.empty()) {
        error = std::string(kLabel) + ": no folder to keep it in";
        return false;
    }
    certificatePath = PathIn(folder, kSelfSignedCertificateName);
    const std::string keyPath = PathIn(folder, kSelfSignedKeyName);
    bool unreadable = false;
    madeNow = false;
    if (LoadPair(certificatePath, keyPath, identity, unreadable, error))
        return true;
    if (unreadable)
        return false;
    std::string reason;
    if (!MakeFolder(folder, reason)) {
        error = std::string(kLabel) + ": cannot make the folder " + folder + " (" + reason + ")";
        return false;
    }
    Identity made;
    // FirstErrorReason should report this attempt, not errors left over from loading the old pair.
    ERR_clear_error();
    if (!MakeSelfSignedIdentity(hostName, made)) {
        error = std::string(kLabel) + ": cannot be made (" + FirstErrorReason() + ")";
        ERR_clear_error();
        return false;
    }
    if (!SavePair(made, certificatePath, keyPath, error))
        return false;
    // Handed over last: a pair that could not be saved is not used, since the next run would show
    // clients a different one.
    identity = std::move(made);
    madeNow = true;
    return true;
}
