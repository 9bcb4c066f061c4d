// The updater's requests over WinHTTP. HTTPS only, redirects included, TLS 1.2 or newer,
// through the user's proxy settings; the system's certificate checks stay on. A transport
// with its own trusted certificates (tests, a loopback development backend) accepts an
// unknown root only when the server's certificate is one of them, byte for byte, or
// chains up to one of them as a valid server certificate for the host; it then follows
// no redirect.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/windows/wide_text.hpp"
#include "updater/https_client.hpp"

namespace velmo::updater {
namespace {

using host::fail;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

struct CertificateCloser {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateCloser>;

struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct ChainCloser {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainCloser>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// WinHTTP's own codes are not among the system's texts: the ones a user meets in words of
// ours, the rest from winhttp.dll where it has them.
std::string error_text(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the server did not answer in time";
    case ERROR_WINHTTP_INVALID_URL: return "the address is not valid";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name could not be resolved";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "the request was cancelled";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "no connection to the server could be made";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the server was lost";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the server's certificate is for another name";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "the server's certificate comes from an authority that is not trusted";
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: return "the server's certificate could not be checked for revocation";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer could not be read";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "the server redirected to an address that is not allowed";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "no secure connection could be agreed with the server";
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
    case ERROR_WINHTTP_AUTODETECTION_FAILED: return "the proxy settings could not be applied";
    case ERROR_WINHTTP_SECURE_INVALID_CERT: return "the server's certificate is not valid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "the server's certificate has been revoked";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the secure connection failed its checks";
    default: break;
  }
  wchar_t* buffer = nullptr;
  const DWORD length =
      code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_BASE + 999
          ? FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr)
          : 0;
  std::string text = length && buffer ? host::to_utf8(std::wstring_view(buffer, length)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? host::system_error_text(code) : text;
}

std::string last_error(const char* what) { return std::string(what) + ": " + error_text(GetLastError()); }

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

bool same_certificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return a->cbCertEncoded == b->cbCertEncoded && std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

// The chain is built with `anchor` as the only certificate added to what the system
// knows, for server authentication, and must end in it. As the anchor is no root the
// system trusts, the TLS server policy lets an unknown root pass; everything else it
// checks (host name, usage, dates, signatures) must hold.
bool chains_to(PCCERT_CONTEXT server, PCCERT_CONTEXT anchor, const std::wstring& host) {
  Store extra(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!extra || !CertAddCertificateContextToStore(extra.get(), anchor, CERT_STORE_ADD_ALWAYS, nullptr)) return false;
  // The policy checks the usage only as the chain reports it, and the chain checks only
  // a usage it is asked for.
  char server_authentication[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {server_authentication};
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!CertGetCertificateChain(nullptr, server, nullptr, extra.get(), &parameters, 0, nullptr, &built)) return false;
  const Chain chain(built);
  if (chain->cChain != 1 || chain->rgpChain[0]->cElement < 2) return false;
  const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
  if (!same_certificate(simple.rgpElement[simple.cElement - 1]->pCertContext, anchor)) return false;

  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) && status.dwError == 0;
}

bool trusted_by(PCCERT_CONTEXT server, const std::vector<Certificate>& trusted, const std::wstring& host) {
  for (const Certificate& anchor : trusted) {
    if (same_certificate(server, anchor.get()) || chains_to(server, anchor.get(), host)) return true;
  }
  return false;
}

// How long the next wait for the server may last: what is left of a limit for the whole
// request, or the same limit for every wait.
class WaitLimit {
 public:
  static WaitLimit whole_request(milliseconds limit) { return WaitLimit(limit, steady_clock::now() + limit); }
  static WaitLimit each_wait(milliseconds limit) { return WaitLimit(limit, std::nullopt); }

  bool expired() const { return deadline_ && steady_clock::now() >= *deadline_; }
  // WinHTTP's limits for the next call, from resolving the name to receiving data.
  void apply(HINTERNET request) const {
    milliseconds left = limit_;
    if (deadline_) left = std::chrono::ceil<milliseconds>(*deadline_ - steady_clock::now());
    const int ms = static_cast<int>(std::max<milliseconds::rep>(left.count(), 1));
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
  }

 private:
  WaitLimit(milliseconds limit, std::optional<steady_clock::time_point> deadline)
      : limit_(limit), deadline_(deadline) {}
  milliseconds limit_;
  std::optional<steady_clock::time_point> deadline_;
};

// Systems that do not know TLS 1.3 refuse the pair; 1.2 alone is then the floor. A
// session that keeps the system's defaults might still speak 1.0.
bool require_tls_1_2(HINTERNET session) {
  constexpr DWORD tls_1_2 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  for (DWORD protocols : {tls_1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3, tls_1_2}) {
    if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) return true;
  }
  return false;
}

// One request's handles. The request handle may be closed from another thread, which
// breaks off a call blocked on it; whichever side closes it first does.
struct Request {
  ~Request() { close_request(); }
  void close_request() {
    if (HINTERNET handle = request.exchange(nullptr)) WinHttpCloseHandle(handle);
  }

  Internet session;
  Internet connection;
  std::atomic<HINTERNET> request{nullptr};
  std::wstring host;
  std::vector<Certificate> trusted;  // empty: the system's store decides
};

host::Result<std::unique_ptr<Request>> open_request(const std::string& url, const Transport& transport,
                                                    const char* failure) {
  if (!is_https_url(url)) return fail("the address " + url.substr(0, 120) + " does not use HTTPS");
  auto wide_url = host::to_wide(url);
  if (!wide_url) return fail("the address is not valid text");
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url->c_str(), 0, 0, &parts)) return fail(last_error(failure));
  auto request = std::make_unique<Request>();
  request->host.assign(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const std::wstring agent = L"velmo-updater/" VELMO_UPDATER_VERSION;
  request->session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!request->session) return fail(last_error(failure));
  if (!require_tls_1_2(request->session.get())) return fail(std::string(failure) + ": TLS 1.2 is not available");
  request->connection.reset(WinHttpConnect(request->session.get(), request->host.c_str(), parts.nPort, 0));
  if (!request->connection) return fail(last_error(failure));
  HINTERNET handle = WinHttpOpenRequest(request->connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!handle) return fail(last_error(failure));
  request->request = handle;

  if (!transport.trusted_pem.empty()) {
    request->trusted = read_pem_certificates(transport.trusted_pem);
    if (request->trusted.empty()) return fail(std::string(failure) + ": the trusted certificate cannot be read");
    // The answer of an unknown root is only read once its certificate is checked below;
    // a redirect would have been followed before that check.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  }
  return request;
}

// Sends the request and waits for the answer's head; then checks the server's
// certificate against the transport's own, if it has any.
host::Status send_request(Request& request, const wchar_t* accept, const WaitLimit& wait, const char* failure) {
  HINTERNET handle = request.request.load();
  const std::wstring headers = std::wstring(L"Accept: ") + accept;
  wait.apply(handle);
  if (!WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0)) {
    return fail(last_error(failure));
  }
  wait.apply(handle);
  if (!WinHttpReceiveResponse(handle, nullptr)) return fail(last_error(failure));
  if (request.trusted.empty()) return {};
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || !server) {
    return fail(std::string(failure) + ": the server sent no certificate");
  }
  const Certificate held(server);
  if (!trusted_by(server, request.trusted, request.host)) {
    return fail(std::string(failure) + ": the server's certificate is not trusted");
  }
  return {};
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
// when the wait ran out).
host::Result<DWORD> read_piece(HINTERNET request, std::vector<char>& buffer, const WaitLimit& wait,
                               const char* failure, const std::string& stalled) {
  if (wait.expired()) return fail(stalled);
  wait.apply(request);
  DWORD read = 0;
  if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
    // Some implementations pass the socket's own time-out up unchanged.
    const DWORD error = GetLastError();
    return fail(error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT ? stalled : last_error(failure));
  }
  return read;
}

}  // namespace

host::Result<TextResponse> fetch_text(const std::string& url, milliseconds timeout, std::size_t max_body,
                                      const Transport& transport) {
  constexpr const char* failure = "the update check failed";
  const WaitLimit wait = WaitLimit::whole_request(timeout);
  auto opened = open_request(url, transport, failure);
  if (!opened) return fail(opened.error());
  Request& request = *opened.value();
  if (host::Status sent = send_request(request, L"application/json", wait, failure); !sent) return fail(sent.error());
  HINTERNET handle = request.request.load();
  TextResponse response;
  response.status = status_of(handle);
  const std::string stalled = std::string(failure) + ": no answer in time";
  std::vector<char> buffer(16 * 1024);
  for (;;) {
    auto read = read_piece(handle, buffer, wait, failure, stalled);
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
                              milliseconds stall_limit, std::uint64_t max_bytes, const Transport& transport,
                              const DownloadListener& on_event, Cancellation& cancellation) {
  constexpr const char* failure = "the download failed";
  constexpr const char* cancelled = "the download was cancelled";
  // Each wait for data is bounded by the stall limit, never the whole transfer: a large
  // installer on a slow link must be able to finish.
  const WaitLimit wait = WaitLimit::each_wait(stall_limit);
  auto opened = open_request(url, transport, failure);
  if (!opened) return fail(opened.error());
  Request& request = *opened.value();
  const auto abort_on_cancel = cancellation.on_cancel([&request] { request.close_request(); });
  const auto refusal = [&cancellation](const std::string& error) {
    return fail(cancellation.cancelled() ? cancelled : error);
  };
  if (host::Status sent = send_request(request, L"application/octet-stream", wait, failure); !sent) {
    return refusal(sent.error());
  }
  HINTERNET handle = request.request.load();
  if (!handle) return fail(cancelled);

  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(destination.c_str(), L"wbx"));
  if (!file) return fail("the update could not be written to disk");
  DownloadWriter writer(file.get(), max_bytes, on_event);
  if (host::Status begun = writer.begin(status_of(handle), announced_length(handle)); !begun) return begun;
  const std::string stalled =
      "the download stopped: nothing arrived for " + std::to_string((stall_limit.count() + 999) / 1000) + " s";
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    if (cancellation.cancelled()) return fail(cancelled);
    auto read = read_piece(handle, buffer, wait, failure, stalled);
    if (!read) return refusal(read.error());
    if (read.value() == 0) break;
    if (host::Status written = writer.write(buffer.data(), read.value()); !written) return written;
  }
  return writer.finish();
}

}  // namespace velmo::updater
