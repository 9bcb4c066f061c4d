// The updater's WinHTTP transport under Wine against the loopback HTTPS server
// (with-https-server.sh): which servers it trusts with certificates of its own (the genuine
// server, an impostor with the genuine certificate's issuer and serial number on another
// key, a certificate of another authority, one of the genuine authority for clients only;
// make-impostor-certs.sh), and how a request ends (plain http, a whole-request time limit,
// a stalled download, a cancel of a download and of a check, an oversize description).
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "test_environment.hpp"
#include "updater/https_client.hpp"

namespace velmo::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::testing::environment_text;
using host::testing::wine_path;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string genuine(const char* name) { return read_text(wine_path(environment_text("VELMO_TEST_GENUINE_CERTS")) / name); }
std::string impostor(const char* name) {
  return read_text(wine_path(environment_text("VELMO_TEST_IMPOSTOR_CERTS")) / name);
}

std::string server(const char* variable, const std::string& path) { return environment_text(variable) + path; }

class HttpsTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(environment_text("VELMO_TEST_IMPOSTOR_URL").empty()) << "run through with-https-server.sh";
    std::ofstream(wine_path(environment_text("VELMO_TEST_SERVED_DIR")) / "setup", std::ios::binary)
        << std::string(4096, 's');
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(download, ignored);
  }

  const fs::path download = fs::temp_directory_path() / ("velmo-transport-" + std::to_string(GetCurrentProcessId()));
};

// The impostor is what it claims: to a comparison of issuer and serial number alone, it
// is the genuine certificate.
TEST_F(HttpsTransport, TheImpostorHasTheGenuineIssuerAndSerialNumber) {
  auto decode = [](const std::string& pem) {
    DWORD size = 0;
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
  };
  PCCERT_CONTEXT real = decode(genuine("server.pem"));
  PCCERT_CONTEXT fake = decode(impostor("impostor.pem"));
  ASSERT_TRUE(real && fake);
  EXPECT_TRUE(CertCompareCertificate(X509_ASN_ENCODING, real->pCertInfo, fake->pCertInfo));
  EXPECT_FALSE(CertComparePublicKeyInfo(X509_ASN_ENCODING, &real->pCertInfo->SubjectPublicKeyInfo,
                                        &fake->pCertInfo->SubjectPublicKeyInfo));
  CertFreeCertificateContext(real);
  CertFreeCertificateContext(fake);
}

TEST_F(HttpsTransport, ReleaseDescriptionRequests) {
  const std::string genuine_server = genuine("server.pem");
  const std::string genuine_ca = genuine("ca.pem");
  std::ofstream(wine_path(environment_text("VELMO_TEST_SERVED_DIR")) / "big.json", std::ios::binary)
      << std::string(5000, ' ');
  struct Case {
    const char* what;
    std::string url;
    std::string trusted;
    const char* refusal;  // part of the error, or nullptr when the request must succeed
    std::chrono::milliseconds timeout = 15s;
  } cases[] = {
      {"the genuine server, its certificate trusted", server("VELMO_TEST_SERVER_URL", "/headers"), genuine_server,
       nullptr},
      {"the genuine server, its authority trusted", server("VELMO_TEST_SERVER_URL", "/headers"), genuine_ca, nullptr},
      {"the impostor, the genuine certificate trusted", server("VELMO_TEST_IMPOSTOR_URL", "/headers"), genuine_server,
       "the server's certificate is not trusted"},
      {"the impostor, the genuine authority trusted", server("VELMO_TEST_IMPOSTOR_URL", "/headers"), genuine_ca,
       "the server's certificate is not trusted"},
      {"another authority, the genuine certificate trusted", server("VELMO_TEST_STRANGER_URL", "/headers"),
       genuine_server, "the server's certificate is not trusted"},
      {"another authority, the genuine authority trusted", server("VELMO_TEST_STRANGER_URL", "/headers"), genuine_ca,
       "the server's certificate is not trusted"},
      {"another authority, only the system's store trusted", server("VELMO_TEST_STRANGER_URL", "/headers"), "",
       "the update check failed: "},
      {"the genuine authority's certificate for clients only, the authority trusted",
       server("VELMO_TEST_CLIENT_URL", "/headers"), genuine_ca, "the server's certificate is not trusted"},
      {"plain http", "http://localhost:1/headers", genuine_server, "does not use HTTPS"},
      // A byte every 300 ms for 12 s: each wait is short, the whole is not.
      {"an answer that never finishes in time", server("VELMO_TEST_SERVER_URL", "/drip?bytes=40&ms=300"),
       genuine_server, "the update check failed: no answer in time", 2s},
      {"an oversize description", server("VELMO_TEST_SERVER_URL", "/files/big.json"), genuine_server,
       "the release description is larger than 4096 bytes"},
  };
  for (const Case& c : cases) {
    Cancellation never_cancelled;
    auto answer = fetch_text(c.url, c.timeout, 4096, Transport{c.trusted}, never_cancelled);
    if (!c.refusal) {
      ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error();
      EXPECT_EQ(answer.value().status, 200) << c.what;
      EXPECT_NE(answer.value().body.find("velmo-updater/"), std::string::npos) << c.what;
      continue;
    }
    if (answer.ok()) {
      ADD_FAILURE() << c.what << ": accepted";
      continue;
    }
    EXPECT_NE(answer.error().find(c.refusal), std::string::npos) << c.what << ": " << answer.error();
    // WinHTTP's own error codes come out as words.
    EXPECT_EQ(answer.error().find("system error"), std::string::npos) << c.what << ": " << answer.error();
  }
}

TEST_F(HttpsTransport, ADownloadThatStallsEnds) {
  std::vector<DownloadEventKind> kinds;
  Cancellation cancellation;
  const host::Status stopped = download_to_file(
      server("VELMO_TEST_SERVER_URL", "/stall/setup"), download, 1s, 1 << 20, Transport{genuine("server.pem")},
      [&](const DownloadEvent& event) { kinds.push_back(event.kind); }, cancellation);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "the download stopped: nothing arrived for 1 s");
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), DownloadEventKind::Started);
  EXPECT_NE(kinds.back(), DownloadEventKind::Finished);
}

// The cancel comes from another thread once the answer's head is in, while the download
// waits for data that will not come for far longer than the test may run: only breaking
// off the wait ends it.
TEST_F(HttpsTransport, CancellingBreaksOffAWaitForData) {
  Cancellation cancellation;
  std::promise<void> answered;
  auto downloaded = std::async(std::launch::async, [&] {
    return download_to_file(
        server("VELMO_TEST_SERVER_URL", "/stall/setup"), download, 600s, 1 << 20, Transport{genuine("server.pem")},
        [&](const DownloadEvent& event) {
          if (event.kind == DownloadEventKind::Started) answered.set_value();
        },
        cancellation);
  });
  answered.get_future().wait();
  cancellation.cancel();
  const host::Status ended = downloaded.get();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error(), "the download was cancelled");
}

// A cancel from another thread at any moment of a download, from before its request to
// after its end, ends it as a cancel or finds it complete; never anything else, such as a
// status read from a request already closed.
TEST_F(HttpsTransport, ACancelAtAnyMomentIsReportedAsACancel) {
  const std::string url = server("VELMO_TEST_SERVER_URL", "/trickle/setup?pieces=4&ms=2");
  const Transport transport{genuine("server.pem")};
  const auto download_once = [&](Cancellation& cancellation) {
    std::error_code ignored;
    fs::remove(download, ignored);
    return download_to_file(url, download, 10s, 1 << 20, transport, [](const DownloadEvent&) {}, cancellation);
  };
  // How long one takes here, to spread the cancels over it.
  Cancellation never;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(download_once(never).ok());
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  int cancelled = 0;
  for (int i = 0; i < 300; ++i) {
    Cancellation cancellation;
    auto downloaded = std::async(std::launch::async, [&] { return download_once(cancellation); });
    std::this_thread::sleep_for(whole * (i % 100) / 90);
    cancellation.cancel();
    const host::Status ended = downloaded.get();
    if (!ended.ok()) {
      EXPECT_EQ(ended.error(), "the download was cancelled") << "cancel " << i;
      ++cancelled;
    }
  }
  EXPECT_GT(cancelled, 0);
}

// The check's cancel, while the server, given a day, never answers.
TEST_F(HttpsTransport, CancellingBreaksOffAWaitForTheChecksAnswer) {
  Cancellation cancellation;
  auto checked = std::async(std::launch::async, [&] {
    return fetch_text(server("VELMO_TEST_SERVER_URL", "/hold"), 24h, 4096, Transport{genuine("server.pem")},
                      cancellation);
  });
  const bool held = host::testing::wait_until_the_server_holds_a_request();
  cancellation.cancel();
  ASSERT_TRUE(held);
  const auto answer = checked.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "the update check was cancelled");
}

}  // namespace
}  // namespace velmo::updater
