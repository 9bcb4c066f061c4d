// The updater's two kinds of request, HTTPS only (libcurl on Linux, WinHTTP on Windows): a small text answer
// (the release description) and a file download with progress events.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updater/cancellation.hpp"

namespace velmo::updater {

// Certificate trust for the requests. A build for a real backend leaves `trusted_pem`
// empty and trusts the system's store; tests, and builds for a loopback development
// backend, trust only the PEM certificates given here. Checks are never off.
struct Transport {
  std::string trusted_pem;
};

bool is_https_url(std::string_view url);

struct TextResponse {
  long status = 0;
  std::string body;
};

// GET with Accept "application/json"; `timeout` bounds the whole request. Cancelling
// aborts it as it does a download (below).
host::Result<TextResponse> fetch_text(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                                      const Transport& transport, Cancellation& cancellation);

enum class DownloadEventKind { Started, Progress, Finished };

struct DownloadEvent {
  DownloadEventKind kind = DownloadEventKind::Started;
  std::optional<std::uint64_t> content_length;  // Started: the announced size, if any
  std::size_t chunk_length = 0;                 // Progress: bytes in this chunk
};

using DownloadListener = std::function<void(const DownloadEvent&)>;

// GET with Accept "application/octet-stream" into a new file at `destination`.
// `stall_limit` ends a transfer that receives nothing for that long (and bounds
// the connection set-up); a slow transfer that keeps moving may take as long as it
// needs. Events arrive on the calling thread. Cancelling aborts it, also in the
// middle of a wait for data.
host::Status download_to_file(const std::string& url, const std::filesystem::path& destination,
                              std::chrono::milliseconds stall_limit, std::uint64_t max_bytes,
                              const Transport& transport, const DownloadListener& on_event,
                              Cancellation& cancellation);

// What every transport does with a download's bytes: the status and size checks, the
// file, and the events in their order. The error texts are the page's.
class DownloadWriter {
 public:
  DownloadWriter(std::FILE* file, std::uint64_t max_bytes, const DownloadListener& on_event)
      : file_(file), max_bytes_(max_bytes), on_event_(on_event) {}

  bool started() const { return started_; }
  // Once the answer's head is in: refuses a status other than 2xx and an announced size
  // above the limit, otherwise sends Started.
  host::Status begin(long status, std::optional<std::uint64_t> length);
  // A piece of the body: refuses what goes past the limit, writes it, sends Progress.
  host::Status write(const char* data, std::size_t length);
  // The end of the body, after `begin`: flushes the file and sends Finished.
  host::Status finish();

 private:
  std::FILE* file_;
  std::uint64_t max_bytes_;
  const DownloadListener& on_event_;
  std::uint64_t received_ = 0;
  bool started_ = false;
};

}  // namespace velmo::updater
