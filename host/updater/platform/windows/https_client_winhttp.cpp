// The updater's requests over WinHTTP. HTTPS only, redirects included, TLS 1.2 or newer,
// through the user's proxy settings; the system's certificate checks stay on. Its calls
// are asynchronous and the requesting thread waits for each, so that a time limit or a
// cancel from another thread ends any wait at once (Request, below). A transport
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
#include <climits>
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
  // The next wait's length in milliseconds, at least 1.
  DWORD next() const {
    milliseconds left = limit_;
    if (deadline_) left = std::chrono::ceil<milliseconds>(*deadline_ - steady_clock::now());
    return static_cast<DWORD>(std::clamp<milliseconds::rep>(left.count(), 1, INFINITE - 1));
  }
  // WinHTTP's own limits for the next call, from resolving the name to receiving data,
  // so that none of its defaults ends a wait the limit allows.
  void apply(HINTERNET request) const {
    const int ms = static_cast<int>(std::min<DWORD>(next(), INT_MAX));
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

// What WinHTTP reports of a request's asynchronous calls, from its own threads, to the
// thread that makes the request; and the cancel, from any thread. WinHTTP may still call
// back after that thread has closed the request, until it says the handle is closing, so
// the report has two holders and ends with the second.
class CallReport {
 public:
  CallReport()
      : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), cancelled_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CallReport() {
    if (done_) CloseHandle(done_);
    if (cancelled_) CloseHandle(cancelled_);
  }
  CallReport(const CallReport&) = delete;
  CallReport& operator=(const CallReport&) = delete;

  bool usable() const { return done_ && cancelled_; }
  void release() {
    if (--holders_ == 0) delete this;
  }

  // WinHTTP's side: a call ended with `error` (0: completed), having read `bytes`.
  void finish(DWORD error, DWORD bytes) {
    error_ = error;
    bytes_ = bytes;
    SetEvent(done_);
  }
  // Any thread.
  void cancel() { SetEvent(cancelled_); }
  bool cancelled() const { return WaitForSingleObject(cancelled_, 0) == WAIT_OBJECT_0; }

  // The request's side: waits up to `ms` for the call under way; its error, 0 when it
  // completed, ERROR_WINHTTP_OPERATION_CANCELLED after a cancel (which wins over a
  // completion), ERROR_WINHTTP_TIMEOUT when the time ran out.
  DWORD wait(DWORD ms) const {
    const HANDLE events[] = {cancelled_, done_};
    switch (WaitForMultipleObjects(2, events, FALSE, ms)) {
      case WAIT_OBJECT_0: return ERROR_WINHTTP_OPERATION_CANCELLED;
      case WAIT_OBJECT_0 + 1: return error_;
      case WAIT_TIMEOUT: return ERROR_WINHTTP_TIMEOUT;
      default: return GetLastError();
    }
  }
  DWORD bytes() const { return bytes_; }
  // Where reads go; it lives as long as WinHTTP may still write to it.
  std::vector<char> buffer = std::vector<char>(64 * 1024);

 private:
  HANDLE done_;       // one completion at a time
  HANDLE cancelled_;  // stays set
  DWORD error_ = 0;
  DWORD bytes_ = 0;
  std::atomic<int> holders_{2};  // the request's thread and WinHTTP
};

void CALLBACK report_call(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length) {
  auto* report = reinterpret_cast<CallReport*>(context);
  if (!report) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: report->finish(0, 0); break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: report->finish(0, *static_cast<const DWORD*>(information)); break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: report->finish(0, length); break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      report->finish(static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError, 0);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: report->release(); break;
    default: break;
  }
}

// One request's handles. Only the thread that makes the request calls WinHTTP with them,
// and it alone closes them: a cancel from another thread only ends that thread's wait, so
// no call can ever meet a handle closed under it, nor another request's handle that took
// its value.
class Request {
 public:
  Request() : report_(new CallReport) {}
  ~Request() {
    close();
    if (!winhttp_holds_report_) report_->release();
    report_->release();
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Opens the request on `path` for GET over TLS; a report of why not.
  host::Status open(const std::wstring& agent, INTERNET_PORT port, const std::wstring& path) {
    if (!report_->usable()) return host::fail("no event could be made for the request");
    session_.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session_) return host::fail(error_text(GetLastError()));
    if (!require_tls_1_2(session_.get())) return host::fail("TLS 1.2 is not available");
    connection_.reset(WinHttpConnect(session_.get(), host.c_str(), port, 0));
    if (!connection_) return host::fail(error_text(GetLastError()));
    handle_ = WinHttpOpenRequest(connection_.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (!handle_) return host::fail(error_text(GetLastError()));
    auto context = reinterpret_cast<DWORD_PTR>(report_);
    if (!WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
      return host::fail(error_text(GetLastError()));
    }
    if (WinHttpSetStatusCallback(handle_, report_call, WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      return host::fail(error_text(GetLastError()));
    }
    winhttp_holds_report_ = true;  // until it says the handle is closing
    return {};
  }

  // The open request's handle, for the calls that answer at once.
  HINTERNET handle() const { return handle_; }
  DWORD_PTR context() const { return reinterpret_cast<DWORD_PTR>(report_); }
  CallReport& report() { return *report_; }

  // Starts an asynchronous call with `start` and waits for its end within the limit; its
  // error, 0 when it completed. A cancel, the end of the time or a failure closes the
  // request, so it ends there.
  template <typename Start>
  DWORD call(const WaitLimit& wait, Start&& start) {
    DWORD error = ERROR_WINHTTP_OPERATION_CANCELLED;
    if (handle_ && !report_->cancelled()) {
      wait.apply(handle_);
      error = start(handle_) ? report_->wait(wait.next()) : GetLastError();
    }
    if (error) close();
    return error;
  }

  // Any thread: ends the request's wait, and so the request.
  void cancel() { report_->cancel(); }

  std::wstring host;
  std::vector<Certificate> trusted;  // empty: the system's store decides

 private:
  void close() {
    if (handle_) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }

  CallReport* report_;
  bool winhttp_holds_report_ = false;
  // Closed in the reverse order: the request (by the destructor), the connection, the
  // session.
  Internet session_;
  Internet connection_;
  HINTERNET handle_ = nullptr;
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
  if (host::Status opened = request->open(L"velmo-updater/" VELMO_UPDATER_VERSION, parts.nPort, path); !opened) {
    return fail(std::string(failure) + ": " + opened.error());
  }

  if (!transport.trusted_pem.empty()) {
    request->trusted = read_pem_certificates(transport.trusted_pem);
    if (request->trusted.empty()) return fail(std::string(failure) + ": the trusted certificate cannot be read");
    // The answer of an unknown root is only read once its certificate is checked below;
    // a redirect would have been followed before that check.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request->handle(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    WinHttpSetOption(request->handle(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  }
  return request;
}

// Sends the request and waits for the answer's head; then checks the server's
// certificate against the transport's own, if it has any.
host::Status send_request(Request& request, const wchar_t* accept, const WaitLimit& wait, const char* failure) {
  const std::wstring headers = std::wstring(L"Accept: ") + accept;
  DWORD error = request.call(wait, [&](HINTERNET handle) {
    return WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0,
                              0, request.context());
  });
  if (!error) error = request.call(wait, [](HINTERNET handle) { return WinHttpReceiveResponse(handle, nullptr); });
  if (error) return fail(std::string(failure) + ": " + error_text(error));
  if (request.trusted.empty()) return {};
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  if (!WinHttpQueryOption(request.handle(), WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || !server) {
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

// One piece of the body, into the request's buffer: its length, 0 at the end, or an error
// (`stalled` when the wait ran out). It waits for data, then reads no more than has come,
// so that the read itself never waits.
host::Result<DWORD> read_piece(Request& request, const WaitLimit& wait, const char* failure,
                               const std::string& stalled) {
  if (wait.expired()) return fail(stalled);
  std::vector<char>& buffer = request.report().buffer;
  DWORD error = request.call(wait, [](HINTERNET handle) { return WinHttpQueryDataAvailable(handle, nullptr); });
  DWORD read = 0;
  if (!error) {
    const DWORD available = std::min(request.report().bytes(), static_cast<DWORD>(buffer.size()));
    if (available) {
      error = request.call(wait, [&](HINTERNET handle) {
        return WinHttpReadData(handle, buffer.data(), available, nullptr);
      });
      if (!error) read = request.report().bytes();
    }
  }
  // Some implementations pass the socket's own time-out up unchanged.
  if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT) return fail(stalled);
  if (error) return fail(std::string(failure) + ": " + error_text(error));
  return read;
}

constexpr const char* download_failure = "the download failed";

// The download once the request is open: the answer's head, then the body into the file.
host::Status receive_download(Request& request, const std::filesystem::path& destination, const WaitLimit& wait,
                              std::uint64_t max_bytes, const DownloadListener& on_event, const std::string& stalled) {
  if (host::Status sent = send_request(request, L"application/octet-stream", wait, download_failure); !sent) {
    return sent;
  }
  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(destination.c_str(), L"wbx"));
  if (!file) return fail("the update could not be written to disk");
  DownloadWriter writer(file.get(), max_bytes, on_event);
  if (host::Status begun = writer.begin(status_of(request.handle()), announced_length(request.handle())); !begun) {
    return begun;
  }
  for (;;) {
    auto read = read_piece(request, wait, download_failure, stalled);
    if (!read) return fail(read.error());
    if (read.value() == 0) break;
    if (host::Status written = writer.write(request.report().buffer.data(), read.value()); !written) return written;
  }
  return writer.finish();
}

// The check's answer once the request is open: its head, then the body, within the limit.
host::Result<TextResponse> receive_text(Request& request, const WaitLimit& wait, std::size_t max_body,
                                        const char* failure) {
  if (host::Status sent = send_request(request, L"application/json", wait, failure); !sent) return fail(sent.error());
  TextResponse response;
  response.status = status_of(request.handle());
  const std::string stalled = std::string(failure) + ": no answer in time";
  for (;;) {
    auto read = read_piece(request, wait, failure, stalled);
    if (!read) return fail(read.error());
    if (read.value() == 0) break;
    if (response.body.size() + read.value() > max_body) {
      return fail("the release description is larger than " + std::to_string(max_body) + " bytes");
    }
    response.body.append(request.report().buffer.data(), read.value());
  }
  return response;
}

}  // namespace

host::Result<TextResponse> fetch_text(const std::string& url, milliseconds timeout, std::size_t max_body,
                                      const Transport& transport, Cancellation& cancellation) {
  constexpr const char* failure = "the update check failed";
  auto opened = open_request(url, transport, failure);
  if (!opened) return fail(opened.error());
  Request& request = *opened.value();
  const auto wake_on_cancel = cancellation.on_cancel([&request] { request.cancel(); });
  auto received = receive_text(request, WaitLimit::whole_request(timeout), max_body, failure);
  // Whatever a cancel made fail, or came after, it is the cancel that ended the check.
  if (!received && cancellation.cancelled()) return fail("the update check was cancelled");
  return received;
}

host::Status download_to_file(const std::string& url, const std::filesystem::path& destination,
                              milliseconds stall_limit, std::uint64_t max_bytes, const Transport& transport,
                              const DownloadListener& on_event, Cancellation& cancellation) {
  // Each wait for data is bounded by the stall limit, never the whole transfer: a large
  // installer on a slow link must be able to finish.
  const WaitLimit wait = WaitLimit::each_wait(stall_limit);
  auto opened = open_request(url, transport, download_failure);
  if (!opened) return fail(opened.error());
  Request& request = *opened.value();
  const auto wake_on_cancel = cancellation.on_cancel([&request] { request.cancel(); });
  const std::string stalled =
      "the download stopped: nothing arrived for " + std::to_string((stall_limit.count() + 999) / 1000) + " s";
  host::Status received = receive_download(request, destination, wait, max_bytes, on_event, stalled);
  // Whatever a cancel made fail, or came after, it is the cancel that ended the download.
  if (!received && cancellation.cancelled()) return fail("the download was cancelled");
  return received;
}

}  // namespace velmo::updater
