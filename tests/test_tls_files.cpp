// The TLS settings' files: a context is built from them, or the build fails
// with one line that names the file by its label and says why, and never
// shows a byte of a key.
#include "TlsTestFiles.h"

#include "tls/FileBytes.h"
#include "tls/TlsContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

enum class Role
{
    client,
    server
};

// Builds the context of `role` from `settings`; the error line, or empty.
std::string BuildError(Role role, const TlsSettings& settings)
{
    TlsContext context;
    std::string error;
    bool built = false;
    if (role == Role::client) {
        built = TlsContext::ForClient(settings, context, error);
    } else {
        TlsContext::ServerOptions options;
        options.pairFolder = TestFiles().folder + "/pair-never-made";
        TlsContext::ServerCertificate certificate;
        built = TlsContext::ForServer(settings, options, context, certificate, error);
    }
    EXPECT_EQ(built, context.ok());
    EXPECT_EQ(built, error.empty()) << error;
    return error;
}

struct RefusedCase
{
    const char* name;
    Role role;
    std::function<void(const TlsTestFiles&, TlsSettings&)> choose;
    std::function<std::string(const TlsTestFiles&)> line;
};

TlsSettings ServerPair(const TlsTestFiles& f)
{
    TlsSettings settings;
    settings.serverCertificate = f.server;
    settings.serverKey = f.serverKey;
    return settings;
}

const char kRefused[] = " is protected by a passphrase. Keys protected by a passphrase are refused";

const RefusedCase kRefusedCases[] = {
    {"MissingCertificate", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.serverCertificate = f.missing; },
     [](const TlsTestFiles& f) {
         return "Server certificate: cannot read " + f.missing + " (No such file or directory)";
     }},
    {"CertificateNotPem", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.serverCertificate = f.notPem; },
     [](const TlsTestFiles& f) { return "Server certificate: " + f.notPem + " holds no PEM certificate"; }},
    {"KeyFileForCertificate", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.serverCertificate = f.serverKey; },
     [](const TlsTestFiles& f) {
         return "Server certificate: " + f.serverKey + " holds no PEM certificate";
     }},
    {"KeyNotPem", Role::server, [](const TlsTestFiles& f, TlsSettings& s) { s.serverKey = f.notPem; },
     [](const TlsTestFiles& f) { return "Server key: " + f.notPem + " holds no PEM private key"; }},
    {"CertificateForKey", Role::server, [](const TlsTestFiles& f, TlsSettings& s) { s.serverKey = f.server; },
     [](const TlsTestFiles& f) { return "Server key: " + f.server + " holds no PEM private key"; }},
    {"KeyWithPassphrase", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.serverKey = f.passphraseKey; },
     [](const TlsTestFiles& f) { return "Server key: " + f.passphraseKey + kRefused; }},
    {"TraditionalKeyWithPassphrase", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.serverKey = f.legacyPassphraseKey; },
     [](const TlsTestFiles& f) { return "Server key: " + f.legacyPassphraseKey + kRefused; }},
    {"KeyOfAnotherCertificate", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.serverKey = f.otherKey; },
     [](const TlsTestFiles& f) {
         return "Server key: " + f.otherKey + " does not match the Server certificate " + f.server;
     }},
    {"KeyWithoutCertificate", Role::server,
     [](const TlsTestFiles&, TlsSettings& s) { s.serverCertificate.clear(); },
     [](const TlsTestFiles&) { return std::string("Server key: chosen without a Server certificate"); }},
    {"CertificateWithoutKey", Role::server, [](const TlsTestFiles&, TlsSettings& s) { s.serverKey.clear(); },
     [](const TlsTestFiles&) { return std::string("Server certificate: chosen without a Server key"); }},
    {"TrustedNotPem", Role::server,
     [](const TlsTestFiles& f, TlsSettings& s) { s.trustedCertificates = f.notPem; },
     [](const TlsTestFiles& f) { return "Trusted certificates: " + f.notPem + " holds no PEM certificate"; }},
    {"TrustedMissingOnTheClient", Role::client,
     [](const TlsTestFiles& f, TlsSettings& s) { s.trustedCertificates = f.missing; },
     [](const TlsTestFiles& f) {
         return "Trusted certificates: cannot read " + f.missing + " (No such file or directory)";
     }},
    {"ClientKeyWithPassphrase", Role::client,
     [](const TlsTestFiles& f, TlsSettings& s) {
         s.clientCertificate = f.server;
         s.clientKey = f.passphraseKey;
     },
     [](const TlsTestFiles& f) { return "Client key: " + f.passphraseKey + kRefused; }},
    {"ClientCertificateWithoutKey", Role::client,
     [](const TlsTestFiles& f, TlsSettings& s) { s.clientCertificate = f.client; },
     [](const TlsTestFiles&) { return std::string("Client certificate: chosen without a Client key"); }},
    {"ClientKeyWithoutCertificate", Role::client,
     [](const TlsTestFiles& f, TlsSettings& s) { s.clientKey = f.clientKey; },
     [](const TlsTestFiles&) { return std::string("Client key: chosen without a Client certificate"); }},
    {"ClientKeyOfAnotherCertificate", Role::client,
     [](const TlsTestFiles& f, TlsSettings& s) {
         s.clientCertificate = f.client;
         s.clientKey = f.serverKey;
     },
     [](const TlsTestFiles& f) {
         return "Client key: " + f.serverKey + " does not match the Client certificate " + f.client;
     }},
};

class TlsRefusedFileTest : public ::testing::TestWithParam<RefusedCase>
{};

TEST_P(TlsRefusedFileTest, OneLineNamesTheFileAndWhy)
{
    const TlsTestFiles& files = TestFiles();
    TlsSettings settings = GetParam().role == Role::server ? ServerPair(files) : TlsSettings();
    GetParam().choose(files, settings);
    const std::string error = BuildError(GetParam().role, settings);
    EXPECT_EQ(error, GetParam().line(files));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // No byte of any key file's body, whatever went wrong.
    for (const std::string& key : {files.serverKey, files.passphraseKey, files.otherKey, files.clientKey}) {
        const std::string body = ReadWhole(key).substr(40, 40);
        EXPECT_EQ(error.find(body), std::string::npos) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, TlsRefusedFileTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(TlsFileTest, WhatIsChosenRightBuildsBothRoles)
{
    const TlsTestFiles& files = TestFiles();
    TlsSettings settings;
    EXPECT_EQ(BuildError(Role::client, settings), "") << "nothing chosen: the system's trust alone";

    settings.trustedCertificates = files.ca;
    settings.clientCertificate = files.client;
    settings.clientKey = files.clientKey;
    EXPECT_EQ(BuildError(Role::client, settings), "");

    // A certificate and its key in one file, chosen for both.
    settings = TlsSettings();
    settings.serverCertificate = files.combined;
    settings.serverKey = files.combined;
    EXPECT_EQ(BuildError(Role::server, settings), "");

    // A certificate followed by the CA that signed it.
    settings.serverCertificate = files.chained;
    settings.serverKey = files.chainedKey;
    settings.trustedCertificates = files.ca;
    EXPECT_EQ(BuildError(Role::server, settings), "");
}

TEST(TlsFileTest, PathsInAnyScriptAreRead)
{
    const TlsTestFiles& files = TestFiles();
    const std::string folder =
        files.folder + "/Zertifikate \xc3\xa4\xc3\xb6 \xe8\xa8\xbc\xe6\x98\x8e\xe6\x9b\xb8";
    std::string reason;
    ASSERT_TRUE(MakeFolder(folder, reason)) << reason;
    TlsSettings settings;
    settings.serverCertificate = folder + "/server \xc3\xa9.pem";
    settings.serverKey = folder + "/key \xc3\xa9.pem";
    WriteWhole(settings.serverCertificate, ReadWhole(files.server));
    WriteWhole(settings.serverKey, ReadWhole(files.serverKey));
    EXPECT_EQ(BuildError(Role::server, settings), "");

    settings.serverKey = folder + "/missing \xc3\xa9.pem";
    EXPECT_EQ(BuildError(Role::server, settings),
              "Server key: cannot read " + settings.serverKey + " (No such file or directory)");
}

TEST(TlsFileTest, DamagedCertificateInTheTrustedFileIsNamed)
{
    const TlsTestFiles& files = TestFiles();
    std::string pem = ReadWhole(files.ca);
    pem.replace(pem.find('\n') + 10, 4, "!!!!"); // not base64
    const std::string damaged = files.folder + "/damaged-ca.pem";
    WriteWhole(damaged, ReadWhole(files.server) + pem);
    TlsSettings settings;
    settings.trustedCertificates = damaged;
    const std::string error = BuildError(Role::client, settings);
    EXPECT_EQ(error.rfind("Trusted certificates: " + damaged + " holds a damaged PEM certificate (", 0), 0u)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

#ifndef _WIN32
TEST(TlsFileTest, NeitherAFolderNorAFifoIsRead)
{
    const TlsTestFiles& files = TestFiles();
    const std::string fifo = files.folder + "/fifo.pem";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {files.folder, fifo}) {
        TlsSettings settings;
        settings.trustedCertificates = path;
        // A FIFO without a writer would hold a plain open forever.
        EXPECT_EQ(BuildError(Role::client, settings),
                  "Trusted certificates: cannot read " + path + " (not a file)");
    }
}
#endif

} // namespace
