/*
 * Makes the certificates and keys for the TLS tests with OpenSSL and writes them as PEM files into
 * a new temporary folder. A Subject says what a certificate should contain, MakeCertificate turns
 * it into a signed certificate with its key, and Save writes the files. TestFiles does all this at
 * its first call and hands out the same paths from then on; the folder is removed when the program
 * ends. Steps that fail a Require throw, so a test does not go on with half-made files.
 */
#include "TlsTestFiles.h"

#include "tls/CertificateText.h"
#include "tls/OpenSslPointers.h"
#include "tls/Pem.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Subject
{
    std::string commonName;
    std::string alternativeNames; // "DNS:localhost,IP:127.0.0.1", or empty
    bool ca = false;
    const char* usage = "serverAuth";
    // Days from now: -1 makes the certificate valid since yesterday, and so at once.
    int fromDays = -1;
    int toDays = 365;
    // Fixed dates instead ("20200101000000Z"), and an organisation.
    const char* from = nullptr;
    // Needed whenever `from` is set: MakeCertificate then uses both dates and ignores the day
    // counts.
    const char* to = nullptr;
    std::string organization;
};

Subject Leaf(const std::string& commonName, const std::string& alternativeNames,
             const char* usage = "serverAuth")
{
    Subject subject;
    subject.commonName = commonName;
    subject.alternativeNames = alternativeNames;
    subject.usage = usage;
    return subject;
}

Subject Authority(const std::string& commonName)
{
    Subject subject;
    subject.commonName = commonName;
    subject.ca = true;
    subject.toDays = 3650;
    return subject;
}

// Owns both parts. An issuer is passed by pointer and needs its key as well, since that key signs.
struct Made
{
    X509Ptr certificate;
    PkeyPtr key;
};

void Require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(std::string("making test certificates: ") + what);
}

void AddExtension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value)
{
    // `value` is in the syntax of OpenSSL's configuration files, such as "critical,CA:TRUE".
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
    // X509_add_ext appends (-1) a copy, so the extension made here still has to be freed.
    Require(extension && X509_add_ext(certificate, extension, -1) == 1, "an extension");
    X509_EXTENSION_free(extension);
}

// A certificate for `subject` with a new key, signed by `issuer` (itself
// when null).
Made MakeCertificate(const Subject& subject, const Made* issuer)
{
    Made made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    Require(made.key && certificate, "a key");
    // Counts through the whole run, so no two certificates of one issuer share a serial number.
    static long serial = 1;
    // Extensions exist only in version 3 certificates.
    X509_set_version(certificate, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    if (subject.from) {
        ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate), subject.from);
        ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate), subject.to);
    } else {
        // With a null time the days count from now: -30 and -1 give a certificate that ran out
        // yesterday.
        X509_time_adj_ex(X509_getm_notBefore(certificate), subject.fromDays, 0, nullptr);
        X509_time_adj_ex(X509_getm_notAfter(certificate), subject.toDays, 0, nullptr);
    }
    // This is the certificate's own name object, so the entries added below go straight into it.
    X509_NAME* name = X509_get_subject_name(certificate);
    if (!subject.organization.empty())
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(subject.organization.c_str()), -1,
                                   -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(subject.commonName.c_str()), -1, -1, 0);
    // A self-signed certificate is its own signer. Its issuer name is copied from its subject,
    // which is why the subject is filled in first.
    X509* signer = issuer ? issuer->certificate.get() : certificate;
    EVP_PKEY* signerKey = issuer ? issuer->key.get() : made.key.get();
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    X509_set_pubkey(certificate, made.key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Tells the extension code which certificate is the issuer and which the subject. The "hash"
    // identifier below is computed from the subject's public key, so the key has to be set by now.
    X509V3_set_ctx(&context, signer, certificate, nullptr, nullptr, 0);
    // Verification accepts a certificate as an issuer when it is marked as a CA that may sign
    // certificates; the leaves are marked as not being one.
    if (subject.ca) {
        AddExtension(certificate, &context, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, &context, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(certificate, &context, NID_ext_key_usage, subject.usage);
    }
    if (!subject.alternativeNames.empty())
        AddExtension(certificate, &context, NID_subject_alt_name, subject.alternativeNames);
    AddExtension(certificate, &context, NID_subject_key_identifier, "hash");
    // Signed last, because the signature covers everything set above. The result is the
    // signature's size, 0 on failure.
    Require(X509_sign(certificate, signerKey, EVP_sha256()) > 0, "a signature");
    return made;
}

std::string KeyUnderPassphrase(EVP_PKEY* key, bool traditional)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    static const char kPassphrase[] = "secret passphrase";
    // The traditional form names the cipher in header lines of the PEM text; the other is an
    // encrypted PKCS#8 key. With no callback given, OpenSSL takes the last argument as a
    // zero-terminated passphrase.
    if (traditional)
        PEM_write_bio_PrivateKey_traditional(bio.get(), key, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                             const_cast<char*>(kPassphrase));
    else
        PEM_write_bio_PrivateKey(bio.get(), key, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                 const_cast<char*>(kPassphrase));
    char* data = nullptr;
    // `data` points into the BIO's memory, so the bytes are copied out before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// Writes a certificate (and those after it) and its key; returns the paths.
void Save(const std::string& folder, const std::string& name, const std::vector<const Made*>& chain,
          std::string& certificatePath, std::string* keyPath)
{
    // The leaf comes first in `chain`, followed by its issuers, the order in which a TLS server's
    // chain file is read. The key written is the first one's, so `chain` must not be empty when a
    // key is wanted.
    std::string pem;
    for (const Made* made : chain)
        pem += CertificatePem(made->certificate.get());
    certificatePath = folder + "/" + name + ".pem";
    WriteWhole(certificatePath, pem);
    if (keyPath) {
        *keyPath = folder + "/" + name + "-key.pem";
        WriteWhole(*keyPath, PrivateKeyPem(chain.front()->key.get()));
    }
}

} // namespace

std::string ReadWhole(const std::string& path)
{
    // Paths are UTF-8 throughout, which on Windows differs from what a plain string path would
    // mean.
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    Require(out.good(), "a file");
}

namespace {

TlsTestFiles MakeTlsTestFiles()
{
    TlsTestFiles files;
    std::random_device random;
    // The random number keeps test programs that run at the same time in separate folders.
    const fs::path folder = fs::temp_directory_path() / ("quillon-tls-" + std::to_string(random()));
    fs::create_directory(folder);
    // Uses forward slashes on Windows too, matching the "/" that joins the file names.
    files.folder = folder.generic_u8string();
    const std::string& at = files.folder;

    // Issuers are made before what they sign: the CA signs the intermediate, which signs
    // `chained`.
    const Made ca = MakeCertificate(Authority("Quillon Test CA"), nullptr);
    const Made intermediate = MakeCertificate(Authority("Quillon Test Intermediate CA"), &ca);
    // The last entry is the IPv6 address ::1 after its "IP:" prefix.
    const std::string loopback = "DNS:localhost,IP:127.0.0.1,IP:::1";
    Subject serverSubject = Leaf("localhost", loopback);
    // Fixed dates read the same on every run. The organisation holds a two-byte UTF-8 letter, a
    // comma and an ampersand, characters that show whether text is decoded and escaped properly.
    serverSubject.from = "20200101000000Z";
    serverSubject.to = "20491231235959Z";
    serverSubject.organization = "M\xc3\xbcller, Test & Co";
    const Made server = MakeCertificate(serverSubject, &ca);
    const Made chained = MakeCertificate(Leaf("localhost", loopback), &intermediate);
    const Made selfSigned = MakeCertificate(Leaf("localhost", "DNS:localhost,IP:127.0.0.1"), nullptr);
    Subject expiredSubject = Leaf("localhost", loopback);
    expiredSubject.fromDays = -30;
    expiredSubject.toDays = -1;
    const Made expired = MakeCertificate(expiredSubject, &ca);
    const Made otherHost = MakeCertificate(Leaf("other.example", "DNS:other.example"), &ca);
    const Made client = MakeCertificate(Leaf("Test Client", "", "clientAuth"), &ca);
    const Made stranger = MakeCertificate(Leaf("Stranger Client", "", "clientAuth"), nullptr);
    // Only its key is written, one that fits none of the saved certificates.
    const Made other = MakeCertificate(Leaf("unused", ""), nullptr);

    // No key path, so the CA's private key never reaches the folder.
    Save(at, "ca", {&ca}, files.ca, nullptr);
    Save(at, "server", {&server}, files.server, &files.serverKey);
    // The intermediate goes into the same file, so that whoever trusts only the CA can be shown
    // the link between it and the leaf.
    Save(at, "chained", {&chained, &intermediate}, files.chained, &files.chainedKey);
    Save(at, "self-signed", {&selfSigned}, files.selfSigned, &files.selfSignedKey);
    Save(at, "expired", {&expired}, files.expired, &files.expiredKey);
    Save(at, "other-host", {&otherHost}, files.otherHost, &files.otherHostKey);
    Save(at, "client", {&client}, files.client, &files.clientKey);
    Save(at, "stranger", {&stranger}, files.strangerClient, &files.strangerClientKey);

    // Both passphrase files hold the server's own key, so once decrypted they fit files.server.
    files.passphraseKey = at + "/passphrase-key.pem";
    WriteWhole(files.passphraseKey, KeyUnderPassphrase(server.key.get(), false));
    files.legacyPassphraseKey = at + "/legacy-passphrase-key.pem";
    WriteWhole(files.legacyPassphraseKey, KeyUnderPassphrase(server.key.get(), true));
    files.otherKey = at + "/other-key.pem";
    WriteWhole(files.otherKey, PrivateKeyPem(other.key.get()));
    files.combined = at + "/combined.pem";
    // Reads back two files that Save wrote, so it has to come after them.
    WriteWhole(files.combined, ReadWhole(files.server) + ReadWhole(files.serverKey));
    files.notPem = at + "/not-pem.txt";
    WriteWhole(files.notPem, "This is a text file, not a certificate.\n");
    // Just a path; nothing is written there.
    files.missing = at + "/missing.pem";
    return files;
}

struct MadeFiles
{
    TlsTestFiles files = MakeTlsTestFiles();
    ~MadeFiles()
    {
        // Passing an error code keeps remove_all from throwing out of a destructor, for instance
        // when a file is still open on Windows.
        std::error_code error;
        fs::remove_all(fs::u8path(files.folder), error);
    }
};

} // namespace

const TlsTestFiles& TestFiles()
{
    // Made once, even when several threads ask first. If the making throws, the next call tries
    // again.
    static const MadeFiles made;
    return made.files;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    // The standard fixes this generator's sequence, so the same seed gives the same bytes on every
    // platform; each byte is the low eight bits of one number.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string FingerprintOf(const std::string& certificatePath)
{
    const PemCertificates parsed = ParsePemCertificates(ReadWhole(certificatePath));
    // Takes the first certificate, which in a chain file is the leaf, and gives an empty string
    // when the file holds none.
    return parsed.certificates.empty() ? std::string() : Sha256Fingerprint(parsed.certificates.front().get());
}
