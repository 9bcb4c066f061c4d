// Request resolution: how an address the window loads under the asset origin becomes
// a served file (query/fragment cut, percent-decoding, normalisation, four fallbacks,
// content type). The address is outside input: nothing here reads outside the table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/manifest/asset_table.hpp"

namespace velmo::manifest {

struct AssetResponse {
  int status = 200;                  // 200, or 500 when not even "index.html" exists
  std::string content_type;          // e.g. "text/html", "text/javascript", "image/avif"
  std::vector<std::uint8_t> body;    // decompressed bytes (.html: UTF-8 with U+FFFD repairs)
  std::string served_key;            // the table key that was served; empty on 500
};

// `address` is a full URL ("velmo://localhost/beta/index.html?x") or a path with or
// without a leading "/" ("/beta/", "beta/index.html").
AssetResponse resolve_asset_request(const AssetProvider& assets, std::string_view address);

// Step by step, exposed for tests and the fuzz target.
std::string_view strip_query_and_fragment(std::string_view address) noexcept;
std::string_view path_of_address(std::string_view address) noexcept;   // drops "scheme://authority"
std::string decoded_request_path(std::string_view path);              // trailing "/" cut, percent-decoded, U+FFFD repairs
std::string asset_key(std::string_view path);                         // "/"-rooted, "\\" and "/" separate, "." dropped
std::string content_type_for(std::string_view request_path, std::span<const std::uint8_t> bytes);

}  // namespace velmo::manifest
