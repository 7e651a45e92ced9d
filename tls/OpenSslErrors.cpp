/*
 * Turns OpenSSL error codes into short lines. CauseInQueue picks the most telling code and leaves
 * the queue empty; FailureText then works from that code alone, so the code can be kept and put
 * into words later. FirstErrorReason only peeks and leaves the queue as it was. The queue belongs
 * to the thread, so it has to be read in the thread where the OpenSSL call failed.
 */
#include "OpenSslErrors.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <initializer_list>

namespace {

std::string ReasonOf(unsigned long error)
{
    // Null for a code that has no registered text.
    const char* reason = ERR_reason_error_string(error);
    return reason ? reason : "unknown error";
}

bool IsOneOf(int reason, std::initializer_list<int> reasons)
{
    for (const int candidate : reasons) {
        if (reason == candidate)
            return true;
    }
    return false;
}

// What came is not TLS at all: a plain-text protocol, or bytes at random.
bool NotTls(int reason)
{
    // A plain-text reply "HTTP/1.1" has "TT" where a TLS record carries its version, hence a wrong
    // version number.
    return IsOneOf(reason, {SSL_R_WRONG_VERSION_NUMBER, SSL_R_HTTP_REQUEST, SSL_R_HTTPS_PROXY_REQUEST,
                            SSL_R_UNKNOWN_PROTOCOL, SSL_R_WRONG_SSL_VERSION});
}

bool TooLong(int reason)
{
    return IsOneOf(reason, {SSL_R_PACKET_LENGTH_TOO_LONG, SSL_R_ENCRYPTED_LENGTH_TOO_LONG,
                            SSL_R_DATA_LENGTH_TOO_LONG, SSL_R_RECORD_LENGTH_MISMATCH});
}

bool NoCommonVersion(int reason)
{
    return IsOneOf(reason, {SSL_R_UNSUPPORTED_PROTOCOL, SSL_R_NO_PROTOCOLS_AVAILABLE, SSL_R_VERSION_TOO_LOW,
                            SSL_R_VERSION_TOO_HIGH, SSL_R_UNKNOWN_SSL_VERSION});
}

// An alert's name: OpenSSL's, or for those it has no name for (TLS 1.3's
// "certificate required") the words of its error for the alert.
std::string AlertName(unsigned long cause)
{
    // Alert 40 (handshake failure) arrives as reason 1040, and taking off the offset of 1000 gives
    // 40 back.
    const int alert = ERR_GET_REASON(cause) - SSL_AD_REASON_OFFSET;
    std::string name = SSL_alert_desc_string_long(alert);
    if (name != "unknown")
        return name;
    const std::string reason = ReasonOf(cause);
    const size_t words = reason.find(" alert ");
    if (words != std::string::npos)
        return reason.substr(words + 7);
    return "number " + std::to_string(alert);
}

} // namespace

std::string FirstErrorReason()
{
    const unsigned long error = ERR_peek_error();
    return error != 0 ? ReasonOf(error) : "unknown error";
}

unsigned long CauseInQueue()
{
    unsigned long first = 0;
    // ERR_get_error removes what it returns, earliest first. With an ASN.1 error queued before a
    // TLS one, the TLS error is returned and the rest cleared; without a TLS error the loop itself
    // drains the queue and `first` is the answer.
    for (unsigned long error = ERR_get_error(); error != 0; error = ERR_get_error()) {
        if (ERR_GET_LIB(error) == ERR_LIB_SSL) {
            ERR_clear_error();
            return error;
        }
        if (first == 0)
            first = error;
    }
    return first;
}

std::string FailureText(unsigned long cause, bool handshaking)
{
    if (cause == 0)
        return handshaking ? "the handshake failed" : "the connection failed";
    const std::string reason = ReasonOf(cause);
    const int code = ERR_GET_REASON(cause);
    // Reason numbers are assigned per library, so comparing with SSL_R_ values means something
    // only once the library is known to be SSL.
    if (ERR_GET_LIB(cause) == ERR_LIB_SSL) {
        // A fatal alert from the peer is a reason of its own, offset.
        if (code >= SSL_AD_REASON_OFFSET && code < SSL_AD_REASON_OFFSET + 256) {
            const std::string alert = AlertName(cause);
            return handshaking ? "the peer refused the handshake (alert: " + alert + ")"
                               : "the peer ended the connection (alert: " + alert + ")";
        }
        if (code == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            return handshaking ? "the peer closed the connection during the handshake"
                               : "the peer closed the connection without a TLS close (close_notify)";
        if (TooLong(code))
            return "the peer sent a record longer than TLS allows (" + reason + ")";
        if (code == SSL_R_EXCESSIVE_MESSAGE_SIZE)
            return "the peer sent a handshake message longer than allowed (" + reason + ")";
        // Only during the handshake: on an open connection the peer has already spoken TLS, so
        // these codes fall through to the general line at the end.
        if (handshaking && NotTls(code))
            return "the peer does not speak TLS (" + reason + ")";
        if (NoCommonVersion(code))
            return "the peer speaks neither TLS 1.2 nor TLS 1.3 (" + reason + ")";
        if (code == SSL_R_NO_SHARED_CIPHER)
            return "the peer offers no cipher this side accepts (" + reason + ")";
        if (code == SSL_R_PEER_DID_NOT_RETURN_A_CERTIFICATE)
            return "the client sent no certificate, and one is required (" + reason + ")";
        if (code == SSL_R_CERTIFICATE_VERIFY_FAILED)
            return "the peer's certificate is not trusted (" + reason + ")";
    }
    // Reached by errors of other libraries and by TLS reasons not singled out above.
    return (handshaking ? "the handshake failed (" : "the connection failed (") + reason + ")";
}
