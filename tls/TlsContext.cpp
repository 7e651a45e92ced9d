/*
 * Builds the OpenSSL context of one role from the settings. ForClient and ForServer fill a local
 * context through a chain of steps (protocol versions, trusted certificates, identity), each of
 * which returns false with its own error line; the first failure ends the chain and the caller's
 * TlsContext stays as it was. On success MakeShared takes the context over and pairs it with the
 * verify mode, which is only applied later, by each session.
 */
#include "TlsContext.h"

#include "CertificateText.h"
#include "CredentialFiles.h"
#include "OpenSslErrors.h"
#include "SelfSignedPair.h"
#include "SystemTrust.h"
#include "TlsContextShared.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

const char* const kServerCertificateLabel = "Server certificate";
const char* const kServerKeyLabel = "Server key";
const char* const kTrustedCertificatesLabel = "Trusted certificates";
const char* const kClientCertificateLabel = "Client certificate";
const char* const kClientKeyLabel = "Client key";

namespace {

// Resumed sessions of clients whose certificates were checked belong to this
// program's contexts only.
const unsigned char kSessionIdContext[] = "Quillon";

bool NewContext(bool client, SslCtxPtr& context, std::string& error)
{
    context.reset(SSL_CTX_new(client ? TLS_client_method() : TLS_server_method()));
    if (!context) {
        error = "TLS cannot start (" + FirstErrorReason() + ")";
        ERR_clear_error();
        return false;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_3_VERSION);
    // A TLS 1.2 peer that asks to renegotiate is told no: the session's
    // states stay handshake, then open.
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
    return true;
}

// The system's trusted certificates and those of the user's file.
bool AddTrust(SSL_CTX* context, bool server, const TlsSettings& settings, std::string& error)
{
    // Borrowed from the context, so not freed here. If the system's certificates cannot be
    // reached, the user's file is still added.
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    AddSystemTrust(store);
    if (settings.trustedCertificates.empty())
        return true;
    CertificateList trusted;
    if (!LoadCertificates({kTrustedCertificatesLabel, settings.trustedCertificates}, trusted, error))
        return false;
    // The store takes its own reference, so the list may go at the end of this function.
    for (const X509Ptr& certificate : trusted)
        X509_STORE_add_cert(store, certificate.get());
    ERR_clear_error(); // a certificate that is there already
    // A server that asks for a client certificate names these, so that a
    // client with several knows which to send.
    if (server) {
        // The names are copies, since the certificates are freed on return; the context then owns
        // the stack.
        STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
        for (const X509Ptr& certificate : trusted)
            sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(certificate.get())));
        SSL_CTX_set_client_CA_list(context, names);
    }
    return true;
}

// This side's certificate, its chain and key, on the context.
bool UseIdentity(SSL_CTX* context, const Identity& identity, const char* label, const std::string& path,
                 std::string& error)
{
    ERR_clear_error();
    // The certificate goes first: OpenSSL checks the key against the one already set and refuses a
    // mismatch, while in the other order it would drop the key without an error. The identity must
    // not be empty, as front() needs a leaf.
    bool used = SSL_CTX_use_certificate(context, identity.chain.front().get()) == 1 &&
                SSL_CTX_use_PrivateKey(context, identity.key.get()) == 1;
    // From 1, as the leaf is set already. add1 takes a reference, so the identity may be freed
    // afterwards.
    for (size_t i = 1; used && i < identity.chain.size(); ++i)
        used = SSL_CTX_add1_chain_cert(context, identity.chain[i].get()) == 1;
    if (!used)
        error = std::string(label) + ": " + path + " cannot be used (" + FirstErrorReason() + ")";
    ERR_clear_error();
    return used;
}

std::shared_ptr<const TlsContext::Shared> MakeShared(SslCtxPtr context, bool client, bool checksPeer,
                                                     int verifyMode)
{
    auto shared = std::make_shared<TlsContext::Shared>();
    shared->context = std::move(context);
    shared->client = client;
    shared->checksPeer = checksPeer;
    shared->verifyMode = verifyMode;
    return shared;
}

int ServerVerifyMode(TlsContext::ClientCertificates asked)
{
    // With SSL_VERIFY_PEER alone a client without a certificate gets in; the last flag of require
    // refuses it. A certificate that is sent but untrusted is then up to the session's callback.
    switch (asked) {
    case TlsContext::ClientCertificates::none:
        return SSL_VERIFY_NONE;
    case TlsContext::ClientCertificates::request:
        return SSL_VERIFY_PEER | SSL_VERIFY_CLIENT_ONCE;
    case TlsContext::ClientCertificates::require:
        return SSL_VERIFY_PEER | SSL_VERIFY_CLIENT_ONCE | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    }
    return SSL_VERIFY_NONE;
}

// The chosen certificate and key, or else the self-signed pair.
bool ServerIdentity(const TlsSettings& settings, const TlsContext::ServerOptions& options, Identity& identity,
                    TlsContext::ServerCertificate& certificate, std::string& error)
{
    if (!LoadIdentity({kServerCertificateLabel, settings.serverCertificate},
                      {kServerKeyLabel, settings.serverKey}, identity, error))
        return false;
    // Cleared so that nothing from an earlier call, such as madeNow, stays in the caller's struct.
    certificate = TlsContext::ServerCertificate();
    // An empty identity after a successful load means that no pair was chosen.
    if (identity.empty()) {
        if (!LoadOrMakeSelfSignedPair(options.pairFolder, options.hostName, identity, certificate.path,
                                      certificate.madeNow, error))
            return false;
        certificate.selfSigned = true;
    } else {
        certificate.path = settings.serverCertificate;
    }
    certificate.fingerprint = Sha256Fingerprint(identity.chain.front().get());
    return true;
}

} // namespace

bool TlsContext::ForClient(const TlsSettings& settings, TlsContext& context, std::string& error)
{
    SslCtxPtr made;
    Identity identity;
    if (!NewContext(true, made, error) || !AddTrust(made.get(), false, settings, error) ||
        !LoadIdentity({kClientCertificateLabel, settings.clientCertificate},
                      {kClientKeyLabel, settings.clientKey}, identity, error) ||
        (!identity.empty() &&
         !UseIdentity(made.get(), identity, kClientCertificateLabel, settings.clientCertificate, error)))
        return false;
    // Browsers take "*" for a whole label only ("*.example.com").
    X509_VERIFY_PARAM_set_hostflags(SSL_CTX_get0_param(made.get()), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Off means that OpenSSL completes the handshake whatever its own check finds.
    const bool check = settings.checkServerCertificate;
    context.m_shared = MakeShared(std::move(made), true, check, check ? SSL_VERIFY_PEER : SSL_VERIFY_NONE);
    return true;
}

bool TlsContext::ForServer(const TlsSettings& settings, const ServerOptions& options, TlsContext& context,
                           ServerCertificate& certificate, std::string& error)
{
    SslCtxPtr made;
    Identity identity;
    // AddTrust comes before ServerIdentity, so a bad file of trusted certificates ends the call
    // before a pair is written to disk; UseIdentity needs the path that ServerIdentity fills in.
    if (!NewContext(false, made, error) || !AddTrust(made.get(), true, settings, error) ||
        !ServerIdentity(settings, options, identity, certificate, error) ||
        !UseIdentity(made.get(), identity, kServerCertificateLabel, certificate.path, error))
        return false;
    // Without an id context OpenSSL refuses to resume sessions on a server that verifies clients.
    // The - 1 leaves out the closing NUL: 7 bytes, not 8.
    SSL_CTX_set_session_id_context(made.get(), kSessionIdContext, sizeof kSessionIdContext - 1);
    const int mode = ServerVerifyMode(options.clientCertificates);
    context.m_shared = MakeShared(std::move(made), false, mode != SSL_VERIFY_NONE, mode);
    return true;
}
