// Fuzzes request resolution, the parser of addresses the page loads: whatever the
// address, the answer is an entry of the table (or the 500 of a table without a landing
// page), and the exact lookup never returns an entry under another path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velmo/manifest/asset_request.hpp"
#include "velmo/manifest/asset_table.hpp"

namespace velmo::manifest {
AssetTable fixture_asset_table() noexcept;
}

namespace {

using namespace velmo::manifest;

void check(const AssetTable& table, std::string_view address) {
  const EmbeddedAssetProvider assets(table);
  const AssetResponse r = resolve_asset_request(assets, address);
  if (r.status == 200) {
    const AssetEntry* served = find_asset_entry(table, r.served_key);
    if (!served || r.content_type.empty()) std::abort();
  } else if (r.status != 500 || find_asset_entry(table, "/index.html")) {
    std::abort();
  }
  if (const AssetEntry* e = find_asset_entry(table, address); e && e->path != address) std::abort();
  const std::string key = asset_key(decoded_request_path(address));
  if (key.empty() || key.front() != '/' || (key.size() > 1 && key.back() == '/')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view address(reinterpret_cast<const char*>(data), size);
  check(fixture_asset_table(), address);
  check(embedded_asset_table(), address);
  return 0;
}
