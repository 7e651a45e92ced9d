// OpenSSL as the build links it (Debian's libssl on Linux, the static build
// of scripts/windows.sh on Windows): a key pair, a self-signed certificate
// and a handshake between a client and a server that talk through a pair of
// memory buffers, with the certificate checked and bytes carried both ways.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace {

template <typename T, void (*Free)(T*)>
struct Freer
{
    void operator()(T* object) const { Free(object); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Context = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using Connection = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;

// OpenSSL's queued errors, for a failure's message.
std::string Errors()
{
    std::string text;
    while (const unsigned long error = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(error, line, sizeof line);
        text += std::string(line) + "\n";
    }
    return text;
}

Key MakeKey(const std::string& type)
{
    return Key(type == "EC" ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
}

// A certificate for "localhost" (its common name, which the check of the host
// name reads when there is no other name), valid for a day, signed by its
// own key.
Certificate SelfSigned(EVP_PKEY* key)
{
    Certificate certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24L * 60 * 60);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key);
    if (X509_sign(certificate.get(), key, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

// Runs both sides' handshakes, each as far as the bytes the other has
// written so far let it go, until both are done or one fails.
bool Handshake(SSL* client, SSL* server)
{
    const auto step = [](SSL* ssl, bool& done) {
        if (done)
            return true;
        const int result = SSL_do_handshake(ssl);
        done = result == 1;
        return done || SSL_get_error(ssl, result) == SSL_ERROR_WANT_READ;
    };
    bool clientDone = false;
    bool serverDone = false;
    for (int turn = 0; turn < 20 && !(clientDone && serverDone); ++turn) {
        if (!step(client, clientDone) || !step(server, serverDone))
            return false;
    }
    return clientDone && serverDone;
}

std::string ReadAll(SSL* ssl, size_t length)
{
    std::string bytes(length, '\0');
    size_t got = 0;
    while (got < length) {
        size_t read = 0;
        if (SSL_read_ex(ssl, &bytes[got], length - got, &read) != 1)
            break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

TEST(OpenSslAvailable, HandshakeWithASelfSignedCertificateCarriesBytesBothWays)
{
    const struct
    {
        const char* keyType;
        int version;
        const char* versionName;
    } cases[] = {
        {"EC", TLS1_3_VERSION, "TLS 1.3"},
        {"RSA", TLS1_2_VERSION, "TLS 1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyType) + " key, " + c.versionName);
        const Key key = MakeKey(c.keyType);
        ASSERT_TRUE(key) << Errors();
        const Certificate certificate = SelfSigned(key.get());
        ASSERT_TRUE(certificate) << Errors();

        const Context serverContext(SSL_CTX_new(TLS_server_method()));
        const Context clientContext(SSL_CTX_new(TLS_client_method()));
        ASSERT_TRUE(serverContext && clientContext) << Errors();
        ASSERT_EQ(SSL_CTX_use_certificate(serverContext.get(), certificate.get()), 1) << Errors();
        ASSERT_EQ(SSL_CTX_use_PrivateKey(serverContext.get(), key.get()), 1) << Errors();
        // The server offers only the version under test; the client takes
        // whatever it is offered, and trusts this certificate alone.
        SSL_CTX_set_min_proto_version(serverContext.get(), c.version);
        SSL_CTX_set_max_proto_version(serverContext.get(), c.version);
        X509_STORE_add_cert(SSL_CTX_get_cert_store(clientContext.get()), certificate.get());
        SSL_CTX_set_verify(clientContext.get(), SSL_VERIFY_PEER, nullptr);

        const Connection client(SSL_new(clientContext.get()));
        const Connection server(SSL_new(serverContext.get()));
        ASSERT_TRUE(client && server) << Errors();
        SSL_set1_host(client.get(), "localhost");
        BIO* clientEnd = nullptr;
        BIO* serverEnd = nullptr;
        ASSERT_EQ(BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0), 1) << Errors();
        SSL_set_bio(client.get(), clientEnd, clientEnd);
        SSL_set_bio(server.get(), serverEnd, serverEnd);
        SSL_set_connect_state(client.get());
        SSL_set_accept_state(server.get());

        ASSERT_TRUE(Handshake(client.get(), server.get())) << Errors();
        EXPECT_EQ(SSL_version(client.get()), c.version);
        EXPECT_EQ(SSL_get_verify_result(client.get()), X509_V_OK);

        const std::string request("\x01\x00\xfe\r\nGET", 8);
        const std::string answer(std::string("\x00\xff", 2) + std::string(5000, 'a'));
        size_t written = 0;
        ASSERT_EQ(SSL_write_ex(client.get(), request.data(), request.size(), &written), 1) << Errors();
        EXPECT_EQ(ReadAll(server.get(), request.size()), request);
        ASSERT_EQ(SSL_write_ex(server.get(), answer.data(), answer.size(), &written), 1) << Errors();
        EXPECT_EQ(ReadAll(client.get(), answer.size()), answer);
    }
}
