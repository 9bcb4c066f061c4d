// Turns an address the window loads under the asset origin into a served file.
#include "velmo/manifest/asset_request.hpp"

#include <array>

#include "utf8.hpp"

namespace velmo::manifest {
namespace {

// Resolves an address in stages: the query and fragment are cut, scheme and authority dropped, the
// path decoded, and up to four candidates turned into table keys until the provider returns bytes.
// Cutting comes before decoding, so an encoded "%3F" stays part of the path instead of starting a
// query. If no candidate is found, the answer is a plain-text 500 naming the path.
constexpr std::string_view not_found_prefix = "asset not found: ";

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound keeps both digits readable: in "%4" i + 2 equals the size, so the "%" is copied as
    // text.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, "A". Output is not decoded again, so "%2541" ends as "%41".
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);  // a "%" without two hex digits stays as it is
  }
  return out;
}

std::vector<std::uint8_t> as_bytes_of_text(std::vector<std::uint8_t> bytes) {
  const std::string repaired =
      detail::utf8_lossy({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  return {repaired.begin(), repaired.end()};
}

}  // namespace

std::string_view strip_query_and_fragment(std::string_view address) noexcept {
  return address.substr(0, address.find_first_of("?#"));
}

std::string_view path_of_address(std::string_view address) noexcept {
  const auto sep = address.find("://");
  if (sep == std::string_view::npos || sep == 0) return address;
  for (std::size_t i = 0; i < sep; ++i)
    if (!is_scheme_char(address[i])) return address;
  const std::string_view rest = address.substr(sep + 3);
  const auto slash = rest.find('/');
  // An address with no path gives an empty view, which resolve_asset_request turns into
  // "index.html".
  return slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
}

std::string decoded_request_path(std::string_view path) {
  // Only one literal slash is cut, and before decoding, so a trailing "%2F" survives this step.
  if (path.ends_with('/')) path.remove_suffix(1);
  return detail::utf8_lossy(percent_decode(path));
}

// Empty components vanish, so "beta//./x" and "\beta\x" both become "/beta/x".
std::string asset_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", i), path.size());
    const std::string_view component = path.substr(i, end - i);
    if (!component.empty() && component != ".") {
      key.push_back('/');
      key.append(component);  // ".." stays as text; no entry contains it
    }
    i = end + 1;
  }
  if (key.empty()) key = "/";
  return key;
}

AssetResponse resolve_asset_request(const AssetProvider& assets, std::string_view address) {
  std::string path = decoded_request_path(path_of_address(strip_query_and_fragment(address)));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // Order matters, as the first hit wins: "beta" tries "/beta", "/beta.html", "/beta/index.html",
  // then "/index.html". The last one answers unknown paths with the root page and status 200.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = asset_key(candidate);
    auto bytes = assets.find_asset(key);
    if (!bytes) continue;
    AssetResponse response;
    // Must run before the next statement, which moves the bytes away.
    response.content_type = content_type_for(path, *bytes);
    response.body = key.ends_with(".html") ? as_bytes_of_text(std::move(*bytes)) : std::move(*bytes);
    response.served_key = std::move(key);
    return response;
  }

  AssetResponse missing;
  missing.status = 500;
  missing.content_type = "text/plain";
  const std::string text = std::string(not_found_prefix) + path;
  missing.body.assign(text.begin(), text.end());
  return missing;
}

}  // namespace velmo::manifest
