/*
 * Runs one TLS connection between two memory buffers, with no socket of its own. Feed puts the
 * peer's bytes into one, OpenSSL works on them, and what it wants sent gathers in the other until
 * TakeOutgoing collects it, so the caller has to do that after creating a client and after Feed,
 * Send or Close. A session goes from handshaking to open and ends as closedByPeer or failed. Send
 * holds text back until the handshake is done; received text is decrypted only when TakeReceived
 * asks for it.
 */
#include "TlsSession.h"

#include "CertificateText.h"
#include "OpenSslErrors.h"
#include "PeerName.h"
#include "TlsContextShared.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>

namespace {

// What the check of the peer's certificate found first: OpenSSL's error,
// and the fingerprint of the certificate it is about (the peer's own).
struct VerifyRecord
{
    int error = X509_V_OK;
    std::string fingerprint;
    // A server that asks for a client's certificate without requiring one
    // lets an untrusted one in, and says so (CheckText): a stand-in shows
    // what a device sends rather than turning it away.
    bool letUntrustedIn = false;
};

int RecordIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Called by OpenSSL for each certificate of the peer's chain; the result of
// its own check is kept as it is.
int RecordVerification(int passed, X509_STORE_CTX* store)
{
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* record = ssl ? static_cast<VerifyRecord*>(SSL_get_ex_data(ssl, RecordIndex())) : nullptr;
    // Only the first error is kept: when letUntrustedIn makes OpenSSL go on, it may call again
    // with a further error that follows from the first. X509_STORE_CTX_get0_cert gives the leaf
    // even if the failure lies higher in the chain.
    if (!passed && record && record->error == X509_V_OK) {
        record->error = X509_STORE_CTX_get_error(store);
        if (X509* peer = X509_STORE_CTX_get0_cert(store))
            record->fingerprint = Sha256Fingerprint(peer);
    }
    return passed || (record && record->letUntrustedIn);
}

// OpenSSL counts bytes in int.
const size_t kMaxPiece = size_t{1} << 30;

} // namespace

struct TlsSession::Ssl
{
    SslPtr ssl;
    BIO* in = nullptr;  // what the peer sent; owned by `ssl`
    BIO* out = nullptr; // what goes to the peer; owned by `ssl`
    VerifyRecord verify;
};

TlsSession::TlsSession(const TlsContext& context, bool client)
    : m_ssl(new Ssl),
      m_context(context.m_shared)
{
    // A default-made context or one of the other role gives a session in the failed state; Client
    // and Server still return it, so the caller must look at the state.
    if (!m_context || m_context->client != client) {
        Fail(client ? "no TLS context for the client side" : "no TLS context for the server side");
        return;
    }
    m_ssl->ssl.reset(SSL_new(m_context->context.get()));
    m_ssl->in = BIO_new(BIO_s_mem());
    m_ssl->out = BIO_new(BIO_s_mem());
    if (!m_ssl->ssl || !m_ssl->in || !m_ssl->out) {
        BIO_free(m_ssl->in);
        BIO_free(m_ssl->out);
        m_ssl->ssl.reset();
        Fail("TLS cannot start (" + FirstErrorReason() + ")");
        ERR_clear_error();
        return;
    }
    SSL* ssl = m_ssl->ssl.get();
    SSL_set_bio(ssl, m_ssl->in, m_ssl->out);
    // True only for a server in request mode: require carries SSL_VERIFY_FAIL_IF_NO_PEER_CERT and
    // none lacks SSL_VERIFY_PEER.
    m_ssl->verify.letUntrustedIn = !client && (m_context->verifyMode & SSL_VERIFY_PEER) &&
                                   !(m_context->verifyMode & SSL_VERIFY_FAIL_IF_NO_PEER_CERT);
    // OpenSSL keeps this bare address, so the record has to stay in place for as long as the SSL
    // does.
    SSL_set_ex_data(ssl, RecordIndex(), &m_ssl->verify);
    SSL_set_verify(ssl, m_context->verifyMode, RecordVerification);
    if (client)
        SSL_set_connect_state(ssl);
    else
        SSL_set_accept_state(ssl);
}

TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::Client(const TlsContext& context, const std::string& serverAddress)
{
    std::unique_ptr<TlsSession> session(new TlsSession(context, true));
    // The name must be set before the handshake starts, as the first message carries it; that
    // message then waits in the outgoing buffer.
    if (session->m_state == State::handshaking && session->Start(serverAddress))
        session->Handshake();
    return session;
}

std::unique_ptr<TlsSession> TlsSession::Server(const TlsContext& context)
{
    return std::unique_ptr<TlsSession>(new TlsSession(context, false));
}

// The name the server's certificate must carry, and the name sent.
bool TlsSession::Start(const std::string& serverAddress)
{
    const PeerName name = PeerNameOf(serverAddress);
    // The C functions below stop at a NUL and would check a shorter name than the one given.
    if (name.text.empty() || name.text.find('\0') != std::string::npos) {
        Fail("the server's address is not a host name or IP address");
        return false;
    }
    SSL* ssl = m_ssl->ssl.get();
    bool named = true;
    if (m_context->checksPeer)
        named = name.ipAddress ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.text.c_str()) == 1
                               : SSL_set1_host(ssl, name.text.c_str()) == 1;
    // SNI carries host names only, never addresses (RFC 6066).
    if (named && !name.ipAddress)
        named = SSL_set_tlsext_host_name(ssl, name.text.c_str()) == 1;
    if (!named) {
        Fail("the server's name " + name.text + " cannot be checked (" + FirstErrorReason() + ")");
        ERR_clear_error();
    }
    return named;
}

void TlsSession::Handshake()
{
    // SSL_get_error also looks at this thread's error queue, so a leftover entry would turn a
    // plain wait into a failure.
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl->ssl.get());
    if (result == 1) {
        m_state = State::open;
        // Swapped out first, so that m_waiting is empty from here on; later text goes straight to
        // Write, after the held text.
        std::string waiting;
        waiting.swap(m_waiting);
        Write(waiting);
        return;
    }
    // Memory never refuses a write, so only more bytes from the peer can
    // move the handshake on.
    switch (SSL_get_error(m_ssl->ssl.get(), result)) {
    case SSL_ERROR_WANT_READ:
        return;
    case SSL_ERROR_ZERO_RETURN:
        Fail("the peer ended the handshake with a TLS close (close_notify)");
        return;
    default:
        FailFromQueue();
    }
}

void TlsSession::Feed(const char* data, size_t size)
{
    if (m_state == State::closedByPeer || m_state == State::failed)
        return;
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(size - done, kMaxPiece);
        BIO_write(m_ssl->in, data + done, static_cast<int>(piece));
        done += piece;
    }
    if (m_state == State::handshaking)
        Handshake();
}

void TlsSession::FeedEnd()
{
    if (m_state == State::closedByPeer || m_state == State::failed)
        return;
    // Once what was fed is used up, reading meets the end instead of
    // waiting for more.
    BIO_set_mem_eof_return(m_ssl->in, 0);
    // An open session notices the end in TakeReceived. If no close_notify came before it, the read
    // fails and the session becomes failed, not closedByPeer, so a cut connection can be told from
    // a finished one.
    if (m_state == State::handshaking)
        Handshake();
}

bool TlsSession::TakeReceived(size_t limit, std::string& block)
{
    block.clear();
    if (m_state != State::open || limit == 0)
        return false;
    // OpenSSL returns at most one record, up to 16384 bytes, per call, so the caller repeats until
    // false. False covers both nothing yet and the end; the state tells which.
    block.resize(std::min(limit, kMaxPiece));
    size_t taken = 0;
    ERR_clear_error();
    const int result = SSL_read_ex(m_ssl->ssl.get(), &block[0], block.size(), &taken);
    if (result == 1) {
        block.resize(taken);
        return true;
    }
    block.clear();
    switch (SSL_get_error(m_ssl->ssl.get(), result)) {
    case SSL_ERROR_WANT_READ:
        break;
    case SSL_ERROR_ZERO_RETURN:
        m_state = State::closedByPeer;
        break;
    default:
        FailFromQueue();
    }
    return false;
}

bool TlsSession::Send(const std::string& bytes)
{
    if (m_closeSent || m_state == State::closedByPeer || m_state == State::failed)
        return false;
    // True here means held, not sent: Handshake writes the text later, or Fail or Close throws it
    // away.
    if (m_state == State::handshaking) {
        m_waiting += bytes;
        return true;
    }
    return Write(bytes);
}

bool TlsSession::Write(const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        size_t written = 0;
        ERR_clear_error();
        // The memory buffer takes whatever it is given, so anything but 1 is a failure, not a
        // request to try again.
        if (SSL_write_ex(m_ssl->ssl.get(), bytes.data() + done, std::min(bytes.size() - done, kMaxPiece),
                         &written) != 1) {
            FailFromQueue();
            return false;
        }
        done += written;
    }
    return true;
}

void TlsSession::Close()
{
    if (m_closeSent || m_state == State::failed)
        return;
    m_closeSent = true;
    m_waiting.clear();
    // During the handshake there is no TLS close to send: the connection
    // just ends.
    if (m_state == State::handshaking)
        return;
    ERR_clear_error();
    // Called once, to put close_notify into the outgoing buffer; it does not wait for the peer's,
    // and since the state stays as it is, an open session can still be read.
    SSL_shutdown(m_ssl->ssl.get());
    ERR_clear_error();
}

bool TlsSession::TakeOutgoing(std::string& piece)
{
    piece.clear();
    if (!m_ssl->out)
        return false;
    // The state is not asked, so an alert that OpenSSL wrote on a failure can still be taken and
    // sent.
    const size_t pending = BIO_ctrl_pending(m_ssl->out);
    if (pending == 0)
        return false;
    piece.resize(std::min(pending, kMaxPiece));
    const int read = BIO_read(m_ssl->out, &piece[0], static_cast<int>(piece.size()));
    piece.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return !piece.empty();
}

void TlsSession::Fail(const std::string& reason)
{
    m_state = State::failed;
    m_failure = reason;
    m_waiting.clear();
}

void TlsSession::FailFromQueue()
{
    // Both are read first: Fail changes the state, and the clearing below empties the queue.
    const bool handshaking = m_state == State::handshaking;
    const unsigned long cause = CauseInQueue();
    ERR_clear_error();
    const VerifyRecord& verify = m_ssl->verify;
    // Both conditions are needed: with an untrusted client let in, verify.error stays set while
    // the session may fail for another reason.
    if (verify.error != X509_V_OK && ERR_GET_LIB(cause) == ERR_LIB_SSL &&
        ERR_GET_REASON(cause) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        Fail(std::string(m_context->client ? "the server's" : "the client's") +
             " certificate is not trusted (" + X509_verify_cert_error_string(verify.error) + "); SHA-256 " +
             verify.fingerprint);
        return;
    }
    Fail(FailureText(cause, handshaking));
}

std::string TlsSession::ProtocolText() const
{
    if (!m_ssl->ssl || !SSL_is_init_finished(m_ssl->ssl.get()))
        return std::string();
    SSL* ssl = m_ssl->ssl.get();
    std::string protocol;
    switch (SSL_version(ssl)) {
    case TLS1_2_VERSION:
        protocol = "TLS 1.2";
        break;
    case TLS1_3_VERSION:
        protocol = "TLS 1.3";
        break;
    default:
        protocol = SSL_get_version(ssl);
    }
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
    const char* name = cipher ? SSL_CIPHER_standard_name(cipher) : nullptr;
    if (!name && cipher)
        name = SSL_CIPHER_get_name(cipher);
    return protocol + ", cipher " + (name ? name : "(none)");
}

std::string TlsSession::PeerCertificateText() const
{
    // Borrowed, so not freed. Before the peer's certificate arrives the answer is also that none
    // was sent, so ask after the handshake.
    X509* peer = m_ssl->ssl ? SSL_get0_peer_certificate(m_ssl->ssl.get()) : nullptr;
    if (m_context && m_context->client)
        return peer ? CertificateLine("Server certificate", peer) : "The server sent no certificate";
    return peer ? CertificateLine("Client certificate", peer) : "The client sent no certificate";
}

bool TlsSession::PeerCertificateChecked() const
{
    if (!m_context || !m_ssl->ssl || !SSL_is_init_finished(m_ssl->ssl.get()) || !m_context->checksPeer)
        return false;
    // Checked does not mean trusted: a server in request mode also gets true for a client let in
    // with an untrusted certificate, and CheckText tells the difference.
    return SSL_get0_peer_certificate(m_ssl->ssl.get()) != nullptr;
}

std::string TlsSession::CheckText() const
{
    if (m_context && m_context->client && !m_context->checksPeer)
        return "the server's certificate was not checked (checking is off)";
    const VerifyRecord& verify = m_ssl->verify;
    // The record filled by RecordVerification outlives the handshake, so the first error is still
    // at hand here.
    if (m_context && !m_context->client && verify.letUntrustedIn && verify.error != X509_V_OK)
        return std::string("the client's certificate is not trusted (") +
               X509_verify_cert_error_string(verify.error) +
               "); let in all the same, as the server asks for "
               "a client certificate but does not require one";
    return std::string();
}
