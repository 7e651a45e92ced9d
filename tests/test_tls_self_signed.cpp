// The server role's self-signed pair: made once for this host, kept as two
// PEM files, loaded again later with the same fingerprint, its key private
// to the user from its first moment, and never used half written.
#include "TlsPair.h"

#include "tls/FileBytes.h"
#include "tls/SelfSignedPair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using State = TlsSession::State;

class TlsSelfSignedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        folder = TestFiles().folder + "/config-" + std::to_string(random()) + "/quillon";
        certificatePath = PathIn(folder, kSelfSignedCertificateName);
        keyPath = PathIn(folder, kSelfSignedKeyName);
    }

    struct Result
    {
        bool ok;
        TlsContext context;
        TlsContext::ServerCertificate certificate;
        std::string error;
    };
    Result StartServer(const std::string& host = "bench-7.lab.example")
    {
        TlsContext::ServerOptions options;
        options.pairFolder = folder;
        options.hostName = host;
        Result result;
        result.ok =
            TlsContext::ForServer(TlsSettings(), options, result.context, result.certificate, result.error);
        return result;
    }

    std::string folder;
    std::string certificatePath;
    std::string keyPath;
};

TEST_F(TlsSelfSignedTest, MadeOnceThenLoadedWithTheSameFingerprint)
{
    const Result first = StartServer();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_TRUE(first.certificate.selfSigned);
    EXPECT_TRUE(first.certificate.madeNow);
    EXPECT_EQ(first.certificate.path, certificatePath);
    EXPECT_EQ(first.certificate.fingerprint, FingerprintOf(certificatePath));
    EXPECT_TRUE(FileExists(keyPath));

    const Result second = StartServer("renamed-host");
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_FALSE(second.certificate.madeNow);
    EXPECT_EQ(second.certificate.fingerprint, first.certificate.fingerprint);
    EXPECT_EQ(second.certificate.path, certificatePath);
    // No file left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::u8path(folder)), fs::directory_iterator()), 2);
}

// A client that trusts the certificate file reaches the server by the host
// name it was made for and by every loopback name.
TEST_F(TlsSelfSignedTest, ClientsThatTrustItOnceReachItByEveryName)
{
    const Result server = StartServer();
    ASSERT_TRUE(server.ok) << server.error;
    TlsSettings trusting;
    trusting.trustedCertificates = certificatePath;
    const TlsContext client = ClientContext(trusting);
    for (const char* name : {"bench-7.lab.example", "localhost", "127.0.0.1", "::1"}) {
        TlsPair pair(client, server.context, name);
        pair.Exchange();
        EXPECT_EQ(pair.client->state(), State::open) << name << ": " << pair.client->Failure();
        EXPECT_NE(pair.client->PeerCertificateText().find("subject CN=bench-7.lab.example; issuer "
                                                          "CN=bench-7.lab.example; "),
                  std::string::npos);
    }
    TlsPair stranger(client, server.context, "other.example");
    stranger.Exchange();
    EXPECT_EQ(stranger.client->Failure(),
              "the server's certificate is not trusted (hostname mismatch); SHA-256 " +
                  server.certificate.fingerprint);
}

#ifndef _WIN32
// Whatever the umask: readable by the user alone from its first moment.
TEST_F(TlsSelfSignedTest, TheKeyFileIsTheUsersAloneFromTheStart)
{
    const mode_t previous = umask(0);
    const Result made = StartServer();
    umask(previous);
    ASSERT_TRUE(made.ok) << made.error;
    struct stat info;
    ASSERT_EQ(stat(keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(certificatePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    ASSERT_TRUE(StartServer().ok);
    ASSERT_EQ(stat(keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}
#endif

// What a crash part-way through writing the pair may leave, and files
// damaged since: never used, a new pair made instead.
struct Damage
{
    const char* name;
    void (*apply)(const std::string& certificate, const std::string& key);
};

const Damage kDamages[] = {
    {"NoCertificateYet", [](const std::string& certificate, const std::string&) { RemoveFile(certificate); }},
    {"NoKey", [](const std::string&, const std::string& key) { RemoveFile(key); }},
    {"NewKeyBesideTheOldCertificate",
     [](const std::string&, const std::string& key) { WriteWhole(key, ReadWhole(TestFiles().otherKey)); }},
    {"KeyCutShort",
     [](const std::string&, const std::string& key) { WriteWhole(key, ReadWhole(key).substr(0, 100)); }},
    {"CertificateCutShort",
     [](const std::string& certificate, const std::string&) {
         WriteWhole(certificate, ReadWhole(certificate).substr(0, 200));
     }},
    {"EmptyFiles",
     [](const std::string& certificate, const std::string& key) {
         WriteWhole(certificate, "");
         WriteWhole(key, "");
     }},
};

class TlsSelfSignedDamageTest : public TlsSelfSignedTest, public ::testing::WithParamInterface<Damage>
{};

TEST_P(TlsSelfSignedDamageTest, AHalfWrittenPairIsNeverUsed)
{
    const Result first = StartServer();
    ASSERT_TRUE(first.ok) << first.error;
    GetParam().apply(certificatePath, keyPath);

    const Result again = StartServer();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.certificate.madeNow);
    EXPECT_NE(again.certificate.fingerprint, first.certificate.fingerprint);
    EXPECT_EQ(again.certificate.fingerprint, FingerprintOf(certificatePath));
    // The new pair is whole: a third start loads it.
    const Result third = StartServer();
    EXPECT_FALSE(third.certificate.madeNow);
    EXPECT_EQ(third.certificate.fingerprint, again.certificate.fingerprint);
}

INSTANTIATE_TEST_SUITE_P(Crashes, TlsSelfSignedDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// A crash before the renames leaves the temporary files beside a whole
// pair: the pair is used, and the next pair made replaces them.
TEST_F(TlsSelfSignedTest, FilesLeftUnderTemporaryNamesAreNotUsed)
{
    const Result first = StartServer();
    ASSERT_TRUE(first.ok) << first.error;
    WriteWhole(keyPath + ".part", ReadWhole(TestFiles().otherKey));
    WriteWhole(certificatePath + ".part", ReadWhole(TestFiles().selfSigned));
    const Result again = StartServer();
    EXPECT_FALSE(again.certificate.madeNow);
    EXPECT_EQ(again.certificate.fingerprint, first.certificate.fingerprint);
}

TEST_F(TlsSelfSignedTest, AFolderThatCannotBeMadeIsSaid)
{
    // A file where the folder should be.
    const std::string blocked = TestFiles().folder + "/blocked-" + std::to_string(std::random_device()());
    WriteWhole(blocked, "a file");
    folder = blocked + "/quillon";
    const Result result = StartServer();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("Self-signed certificate: cannot make the folder " + folder + " (", 0), 0u)
        << result.error;

    folder.clear();
    EXPECT_EQ(StartServer().error, "Self-signed certificate: no folder to keep it in");
}

TEST_F(TlsSelfSignedTest, AChosenCertificateIsShownInstead)
{
    const TlsTestFiles& files = TestFiles();
    TlsContext::ServerOptions options;
    options.pairFolder = folder;
    TlsContext context;
    TlsContext::ServerCertificate certificate;
    std::string error;
    ASSERT_TRUE(TlsContext::ForServer(ServerSettings(files.server, files.serverKey), options, context,
                                      certificate, error))
        << error;
    EXPECT_EQ(certificate.path, files.server);
    EXPECT_EQ(certificate.fingerprint, FingerprintOf(files.server));
    EXPECT_FALSE(certificate.selfSigned);
    EXPECT_FALSE(certificate.madeNow);
    EXPECT_FALSE(FileExists(certificatePath));
}

} // namespace
