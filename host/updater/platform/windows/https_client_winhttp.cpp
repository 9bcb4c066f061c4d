// The updater's requests over WinHTTP. HTTPS only, redirects included; the system's
// certificate checks stay on. A transport with its own trusted certificates (tests, a
// loopback development backend) accepts an unknown root only when the server's
// certificate is one of them or is signed by one of them, and then follows no redirect.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <memory>
#include <vector>

#include "platform/windows/wide_text.hpp"
#include "updater/https_client.hpp"

namespace velmo::updater {
namespace {

using host::fail;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

struct CertificateCloser {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateCloser>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::vector<Certificate> read_pem_certificates(const std::string& pem) {
  std::vector<Certificate> certificates;
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    const std::size_t stop = pem.find(end, at);
    if (stop == std::string::npos) break;
    const std::string block = pem.substr(at, stop + end.size() - at);
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr)) {
      continue;
    }
    if (PCCERT_CONTEXT made = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size)) {
      certificates.emplace_back(made);
    }
  }
  return certificates;
}

bool trusted_by(PCCERT_CONTEXT server, const std::vector<Certificate>& trusted) {
  for (const Certificate& anchor : trusted) {
    if (CertCompareCertificate(X509_ASN_ENCODING, server->pCertInfo, anchor->pCertInfo)) return true;
    if (CertCompareCertificateName(X509_ASN_ENCODING, &server->pCertInfo->Issuer, &anchor->pCertInfo->Subject) &&
        CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
                                          const_cast<CERT_CONTEXT*>(server), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
                                          const_cast<CERT_CONTEXT*>(anchor.get()), 0, nullptr)) {
      return true;
    }
  }
  return false;
}

std::string last_error(const char* what) { return std::string(what) + ": " + host::system_error_text(GetLastError()); }

struct Request {
  Internet session;
  Internet connection;
  Internet request;
};

host::Result<std::unique_ptr<Request>> send_request(const std::string& url, const wchar_t* accept,
                                                    const Transport& transport, std::chrono::milliseconds timeout,
                                                    const char* failure) {
  if (!is_https_url(url)) return fail("the address " + url.substr(0, 120) + " does not use HTTPS");
  auto wide_url = host::to_wide(url);
  if (!wide_url) return fail("the address is not valid text");
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url->c_str(), 0, 0, &parts)) return fail(last_error(failure));
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  auto request = std::make_unique<Request>();
  const std::wstring agent = L"velmo-updater/" VELMO_UPDATER_VERSION;
  request->session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!request->session) return fail(last_error(failure));
  // TLS 1.2 and newer only; older systems would otherwise still offer 1.0.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  WinHttpSetOption(request->session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  const int ms = static_cast<int>(timeout.count());
  WinHttpSetTimeouts(request->session.get(), ms, ms, ms, ms);
  request->connection.reset(WinHttpConnect(request->session.get(), host.c_str(), parts.nPort, 0));
  if (!request->connection) return fail(last_error(failure));
  request->request.reset(WinHttpOpenRequest(request->connection.get(), L"GET", path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  HINTERNET handle = request->request.get();
  if (!handle) return fail(last_error(failure));

  std::vector<Certificate> trusted = read_pem_certificates(transport.trusted_pem);
  if (!transport.trusted_pem.empty()) {
    if (trusted.empty()) return fail(std::string(failure) + ": the trusted certificate cannot be read");
    // The answer of an unknown root is only read once its certificate is checked below;
    // a redirect would have been followed before that check.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  }
  const std::wstring headers = std::wstring(L"Accept: ") + accept;
  if (!WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0) ||
      !WinHttpReceiveResponse(handle, nullptr)) {
    return fail(last_error(failure));
  }
  if (!trusted.empty()) {
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || !server) {
      return fail(std::string(failure) + ": the server sent no certificate");
    }
    const Certificate held(server);
    if (!trusted_by(server, trusted)) return fail(std::string(failure) + ": the server's certificate is not trusted");
  }
  return request;
}

long status_of(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  return static_cast<long>(status);
}

std::optional<std::uint64_t> announced_length(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  wchar_t* end = nullptr;
  const unsigned long long length = wcstoull(text, &end, 10);
  if (end == text || *end != L'\0') return std::nullopt;
  return length;
}

// One piece of the body into `buffer`: its length, 0 at the end, or an error (`stalled`
// when nothing arrived within the request's time limit).
host::Result<DWORD> read_piece(HINTERNET request, std::vector<char>& buffer, const char* failure,
                               const std::string& stalled) {
  DWORD read = 0;
  if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
    return fail(GetLastError() == ERROR_WINHTTP_TIMEOUT ? stalled : last_error(failure));
  }
  return read;
}

}  // namespace

host::Result<TextResponse> fetch_text(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                                      const Transport& transport) {
  constexpr const char* failure = "the update check failed";
  auto sent = send_request(url, L"application/json", transport, timeout, failure);
  if (!sent) return fail(sent.error());
  HINTERNET request = sent.value()->request.get();
  TextResponse response;
  response.status = status_of(request);
  std::vector<char> buffer(16 * 1024);
  for (;;) {
    auto read = read_piece(request, buffer, failure, std::string(failure) + ": no answer in time");
    if (!read) return fail(read.error());
    if (read.value() == 0) break;
    if (response.body.size() + read.value() > max_body) {
      return fail("the release description is larger than " + std::to_string(max_body) + " bytes");
    }
    response.body.append(buffer.data(), read.value());
  }
  return response;
}

host::Status download_to_file(const std::string& url, const std::filesystem::path& destination,
                              std::chrono::milliseconds stall_limit, std::uint64_t max_bytes,
                              const Transport& transport, const DownloadListener& on_event,
                              const std::atomic<bool>& cancelled) {
  constexpr const char* failure = "the download failed";
  // Each wait for data is bounded by the stall limit, never the whole transfer: a large
  // installer on a slow link must be able to finish.
  auto sent = send_request(url, L"application/octet-stream", transport, stall_limit, failure);
  if (!sent) return fail(sent.error());
  HINTERNET request = sent.value()->request.get();

  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(destination.c_str(), L"wbx"));
  if (!file) return fail("the update could not be written to disk");
  DownloadWriter writer(file.get(), max_bytes, on_event);
  if (host::Status begun = writer.begin(status_of(request), announced_length(request)); !begun) return begun;
  const std::string stalled =
      "the download stopped: nothing arrived for " + std::to_string((stall_limit.count() + 999) / 1000) + " s";
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    if (cancelled.load()) return fail("the download was cancelled");
    auto read = read_piece(request, buffer, failure, stalled);
    if (!read) return fail(read.error());
    if (read.value() == 0) break;
    if (host::Status written = writer.write(buffer.data(), read.value()); !written) return written;
  }
  return writer.finish();
}

}  // namespace velmo::updater
