/*
 * Renders the names, times and digest of an X509 certificate as text, and CertificateLine joins
 * them into one log line. A digest or time that can't be produced becomes an empty string or a
 * placeholder.
 */
#include "CertificateText.h"

#include "OpenSslPointers.h"

#include <openssl/evp.h>

#include <ctime>

std::string Sha256Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!X509_digest(certificate, EVP_sha256(), digest, &size))
        return std::string();
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i > 0)
            text += ':';
        // High half first: 0xAB gives 'A' (0xAB >> 4 is 10), then 'B' (0xAB & 0x0f is 11).
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

std::string NameText(const X509_NAME* name)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return std::string();
    char* data = nullptr;
    // The BIO owns this memory and adds no terminating zero, so the text is copied by length.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm parts{};
    // ASN1_TIME_to_tm reads a null time as the current time, so null is caught first.
    if (!time || !ASN1_TIME_to_tm(time, &parts))
        return "(unreadable time)";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return "(unreadable time)";
    return text;
}

std::string CertificateLine(const std::string& who, X509* certificate)
{
    return who + ": subject " + NameText(X509_get_subject_name(certificate)) + "; issuer " +
           NameText(X509_get_issuer_name(certificate)) + "; valid from " +
           TimeText(X509_get0_notBefore(certificate)) + " to " + TimeText(X509_get0_notAfter(certificate)) +
           "; SHA-256 " + Sha256Fingerprint(certificate);
}
