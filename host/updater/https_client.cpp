// What every transport of the updater shares: which addresses it may fetch.
#include "updater/https_client.hpp"

#include <cctype>

namespace velmo::updater {

// Decides from the text alone whether an address may be fetched, then carries a download's status
// and bytes into the file and the events. A transport calls begin once, write for each piece and
// finish at the end, and each returns an error in place of its event when it refuses. The size
// limit is checked twice, on the announced length and on the bytes received, because the
// announcement may be missing or wrong.
bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  // Spaces and control characters make an address malformed, wherever they are.
  for (const char c : url) {
    // Without the cast, bytes above 0x7f would be negative where char is signed and would be
    // refused here.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  std::string_view authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The host is what precedes the port; a bracketed IPv6 address keeps its colons.
  const bool bracketed = authority.starts_with('[');
  const std::string_view host =
      bracketed ? authority.substr(0, authority.find(']') + 1) : authority.substr(0, authority.find(':'));
  // "[]" has size 2 and is refused; an unclosed '[' gives npos + 1, which is 0, and so an empty
  // host.
  return host.size() > (bracketed ? 2 : 0);
}


namespace {
bool is_success(long status) { return status >= 200 && status < 300; }
constexpr const char* kTooLarge = "the update is larger than the allowed size";
}  // namespace

host::Status DownloadWriter::begin(long status, std::optional<std::uint64_t> length) {
  if (!is_success(status)) {
    return host::fail("the update server answered the download with status " + std::to_string(status));
  }
  if (length && *length > max_bytes_) return host::fail(kTooLarge);
  started_ = true;
  on_event_(DownloadEvent{DownloadEventKind::Started, length, 0});
  return {};
}

host::Status DownloadWriter::write(const char* data, std::size_t length) {
  if (received_ + length > max_bytes_) return host::fail(kTooLarge);
  if (std::fwrite(data, 1, length, file_) != length) return host::fail("the update could not be written to disk");
  received_ += length;
  on_event_(DownloadEvent{DownloadEventKind::Progress, std::nullopt, length});
  return {};
}

host::Status DownloadWriter::finish() {
  // fwrite may only have filled the stdio buffer, so a full disk can first show here, before
  // Finished is sent.
  if (std::fflush(file_) != 0) return host::fail("the update could not be written to disk");
  on_event_(DownloadEvent{DownloadEventKind::Finished, std::nullopt, 0});
  return {};
}

}  // namespace velmo::updater
