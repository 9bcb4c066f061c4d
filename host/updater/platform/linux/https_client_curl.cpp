// libcurl set-up shared by the check and the download. Every request is limited
// to HTTPS, redirects included, and keeps certificate and host-name checks on. A cancel
// from another thread ends a request at once (perform, below).
#include "updater/https_client.hpp"

#include <cstdio>
#include <memory>

#include "updater/curl_library.hpp"

namespace velmo::updater {
namespace {

using host::fail;

constexpr const char* kUserAgent = "velmo-updater/" VELMO_UPDATER_VERSION;

// The opened library: every use follows make_request, which opens it or fails.
const CurlLibrary& curl() { return *curl_library(); }

struct EasyDeleter {
  void operator()(CURL* c) const { curl().easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl().slist_free_all(l); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct MultiDeleter {
  void operator()(CURLM* m) const { curl().multi_cleanup(m); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// One request's handle with the settings both kinds share.
struct Request {
  Easy easy;
  HeaderList headers;
  char error[CURL_ERROR_SIZE] = {};
};

host::Result<std::unique_ptr<Request>> make_request(const std::string& url, const char* accept,
                                                    const Transport& transport) {
  if (!is_https_url(url)) return fail("the address " + url.substr(0, 120) + " does not use HTTPS");
  if (!curl_library()) return fail("the network library could not start");
  auto request = std::make_unique<Request>();
  request->easy.reset(curl().easy_init());
  if (!request->easy) return fail("the network library could not start");
  request->headers.reset(curl().slist_append(nullptr, (std::string("Accept: ") + accept).c_str()));
  CURL* c = request->easy.get();
  curl().easy_setopt(c, CURLOPT_URL, url.c_str());
  curl().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl().easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl().easy_setopt(c, CURLOPT_HTTPHEADER, request->headers.get());
  curl().easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // requests run on worker threads
  curl().easy_setopt(c, CURLOPT_ERRORBUFFER, request->error);
  if (!transport.trusted_pem.empty()) {
    curl_blob pem{const_cast<char*>(transport.trusted_pem.data()), transport.trusted_pem.size(), CURL_BLOB_COPY};
    curl().easy_setopt(c, CURLOPT_CAINFO_BLOB, &pem);
  }
  return request;
}

std::string describe(CURLcode code, const Request& request) {
  return request.error[0] ? std::string(request.error) : std::string(curl().easy_strerror(code));
}

CURLcode as_easy_code(CURLMcode code) { return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT; }

// Runs the request to its end as curl_easy_perform does, but waits where a cancel from
// another thread wakes it: on its own, libcurl would notice a cancel only at its next
// progress call, up to a second later while the server is silent. The request's result,
// or CURLE_ABORTED_BY_CALLBACK when the cancel came first.
CURLcode perform(CURL* easy, Cancellation& cancellation) {
  const Multi multi(curl().multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (CURLMcode added = curl().multi_add_handle(multi.get(), easy); added != CURLM_OK) return as_easy_code(added);
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    const auto wake_on_cancel = cancellation.on_cancel([waiting = multi.get()] { curl().multi_wakeup(waiting); });
    while (!cancellation.cancelled()) {
      int running = 0;
      CURLMcode step = curl().multi_perform(multi.get(), &running);
      if (step != CURLM_OK) {
        result = as_easy_code(step);
        break;
      }
      int left = 0;
      const CURLMsg* message = curl().multi_info_read(multi.get(), &left);
      if (message && message->msg == CURLMSG_DONE) {
        result = message->data.result;
        break;
      }
      // libcurl shortens the wait to its own next deadline (time limits, progress calls).
      step = curl().multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
      if (step != CURLM_OK) {
        result = as_easy_code(step);
        break;
      }
    }
  }
  curl().multi_remove_handle(multi.get(), easy);
  return result;
}

struct TextSink {
  std::string body;
  std::size_t max_body;
  bool oversize = false;
};

std::size_t write_text(char* data, std::size_t, std::size_t length, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  if (sink->body.size() + length > sink->max_body) {
    sink->oversize = true;
    return 0;
  }
  sink->body.append(data, length);
  return length;
}

struct FileSink {
  FileSink(CURL* easy, DownloadWriter& writer, std::chrono::milliseconds stall_limit)
      : easy(easy), writer(&writer), stall_limit(stall_limit) {}

  CURL* easy;
  DownloadWriter* writer;
  std::chrono::milliseconds stall_limit;
  std::string refusal;  // why the transfer was stopped from inside a callback
  curl_off_t last_total = 0;
  std::chrono::steady_clock::time_point last_movement = std::chrono::steady_clock::now();
};

std::optional<std::uint64_t> announced_length(CURL* easy) {
  curl_off_t length = -1;
  curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

long response_status(CURL* easy) {
  long status = 0;
  curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::size_t write_file(char* data, std::size_t, std::size_t length, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  host::Status written = sink->writer->started() ? host::Status{}
                                                 : sink->writer->begin(response_status(sink->easy),
                                                                       announced_length(sink->easy));
  if (written) written = sink->writer->write(data, length);
  if (!written) {
    sink->refusal = written.error();
    return 0;
  }
  return length;
}

// libcurl calls this often while bytes flow and about once a second while idle.
int watch_transfer(void* user, curl_off_t, curl_off_t now_total, curl_off_t, curl_off_t) {
  auto* sink = static_cast<FileSink*>(user);
  auto now = std::chrono::steady_clock::now();
  if (now_total != sink->last_total) {
    sink->last_total = now_total;
    sink->last_movement = now;
  } else if (now - sink->last_movement >= sink->stall_limit) {
    sink->refusal =
        "the download stopped: nothing arrived for " + std::to_string((sink->stall_limit.count() + 999) / 1000) + " s";
    return 1;
  }
  return 0;
}

}  // namespace

host::Result<TextResponse> fetch_text(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                                      const Transport& transport, Cancellation& cancellation) {
  auto made = make_request(url, "application/json", transport);
  if (!made) return fail(made.error());
  Request& request = *made.value();
  CURL* c = request.easy.get();
  TextSink sink{{}, max_body};
  curl().easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl().easy_setopt(c, CURLOPT_WRITEFUNCTION, write_text);
  curl().easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  CURLcode code = perform(c, cancellation);
  // Whatever a cancel made fail, or came after, it is the cancel that ended the check.
  if (code != CURLE_OK && cancellation.cancelled()) return fail("the update check was cancelled");
  if (sink.oversize) return fail("the release description is larger than " + std::to_string(max_body) + " bytes");
  if (code != CURLE_OK) return fail("the update check failed: " + describe(code, request));
  TextResponse response;
  curl().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

host::Status download_to_file(const std::string& url, const std::filesystem::path& destination,
                              std::chrono::milliseconds stall_limit, std::uint64_t max_bytes,
                              const Transport& transport, const DownloadListener& on_event,
                              Cancellation& cancellation) {
  auto made = make_request(url, "application/octet-stream", transport);
  if (!made) return fail(made.error());
  Request& request = *made.value();
  CURL* c = request.easy.get();

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(destination.c_str(), "wbx"));
  if (!file) return fail("the update could not be written to disk");
  DownloadWriter writer(file.get(), max_bytes, on_event);
  FileSink sink(c, writer, stall_limit);

  // A stall limit rather than a total limit: a large installer on a slow link must
  // be able to finish, while a transfer that stops moving still ends.
  curl().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stall_limit.count()));
  curl().easy_setopt(c, CURLOPT_WRITEFUNCTION, write_file);
  curl().easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watch_transfer);
  curl().easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
  curl().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = perform(c, cancellation);
  // Whatever a cancel made fail, or came after, it is the cancel that ended the download.
  if (code != CURLE_OK && cancellation.cancelled()) return fail("the download was cancelled");
  if (!sink.refusal.empty()) return fail(sink.refusal);
  if (code != CURLE_OK) return fail("the download failed: " + describe(code, request));
  // An empty body announces itself only now.
  if (!writer.started()) {
    if (host::Status begun = writer.begin(response_status(c), announced_length(c)); !begun) return begun;
  }
  return writer.finish();
}

}  // namespace velmo::updater
