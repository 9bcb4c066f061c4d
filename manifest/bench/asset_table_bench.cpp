// Benchmark of the embedded asset table: lookup time per path, Brotli decode
// throughput, the time to serve every file the client page loads once, and what the
// table adds to the binary.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/manifest/asset_request.hpp"
#include "velmo/manifest/asset_table.hpp"

namespace {

using velmo::manifest::AssetEntry;
using velmo::manifest::AssetTable;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the optimiser from dropping work whose result is unused.
volatile std::size_t sink = 0;

// Times hits and misses separately, each over the whole table. The table must not be empty, since
// the averages divide by its number of entries; main checks that.
void bench_lookup(const AssetTable& t) {
  constexpr int rounds = 200000;
  std::vector<std::string> misses;
  // Derived from real paths, so misses are about as long to hash as hits. They are built before
  // the clock starts, which keeps their allocation out of the result.
  for (const AssetEntry& e : t.entries) misses.push_back(std::string(e.path) + ".missing");
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const AssetEntry& e : t.entries) sink = sink + (velmo::manifest::find_asset_entry(t, e.path) != nullptr);
  // Time per single lookup: 200000 rounds over 50 entries are 10 million lookups, so 0.2 seconds
  // would give 20 ns.
  const double hit_ns = seconds_since(start) * 1e9 / (double(rounds) * t.entries.size());
  const auto miss_start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const std::string& p : misses) sink = sink + (velmo::manifest::find_asset_entry(t, p) != nullptr);
  const double miss_ns = seconds_since(miss_start) * 1e9 / (double(rounds) * misses.size());
  std::size_t total_len = 0;
  for (const AssetEntry& e : t.entries) total_len += e.path.size();
  std::printf("lookup (hash + compare, no decode): %.1f ns per hit, %.1f ns per miss (mean path %.1f bytes)\n",
              hit_ns, miss_ns, double(total_len) / t.entries.size());
}

// Runs `pass` over all entries for about two seconds; returns MB/s of decompressed output.
template <typename Pass>
double decode_rate(const AssetTable& t, Pass pass) {
  std::size_t raw = 0;
  const auto start = Clock::now();
  do {
    // The clock is read only after a full pass, so each file counts equally often however long a
    // pass takes. The run therefore overshoots two seconds by up to one pass.
    for (const AssetEntry& e : t.entries) raw += pass(e);
  } while (seconds_since(start) < 2.0);
  // Divides by the time really spent, not by two seconds. `raw` counts the bytes that `pass`
  // returns, so `pass` must return the decompressed size.
  return raw / seconds_since(start) / 1e6;
}

// The order of the measurements matters: mallopt changes the whole process and is not undone, so
// the run with default trimming has to come first.
void bench_decode(const AssetTable& t) {
  std::size_t stored = 0, raw = 0;
  for (const AssetEntry& e : t.entries) {
    stored += e.data.size();
    raw += velmo::manifest::decompress_asset(e.data)->size();
  }
  const double served = decode_rate(t, [](const AssetEntry& e) {
    return velmo::manifest::decompress_asset(e.data)->size();  // a new buffer per file, as served
  });
  // As large as all files together, so any single one fits. Allocating it once keeps the allocator
  // out of the decoder's figure.
  std::vector<std::uint8_t> buffer(raw);
  const double decoder = decode_rate(t, [&](const AssetEntry& e) {
    // Brotli reads the buffer's capacity from `size` and writes the decoded length back, so it has
    // to be set again for each file.
    std::size_t size = buffer.size();
    BrotliDecoderDecompress(e.data.size(), e.data.data(), &size, buffer.data());
    return size;
  });
  // A nearly empty heap gives its top back to the system after each freed buffer and
  // takes it again for the next; a long-running host keeps it. Measure both.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // The same work as for `served`, now with a trim threshold of 64 MiB; the difference between the
  // two shows what returning memory to the system costs.
  const double warm = decode_rate(t, [](const AssetEntry& e) { return velmo::manifest::decompress_asset(e.data)->size(); });
  std::printf("decode as served (4096-byte steps into a new buffer): %.1f MB/s (%.1f MB/s of stored input); "
              "%.1f MB/s without heap trimming\n",
              served, served * stored / raw, warm);
  // The rate of stored input above is the output rate scaled by the compression ratio: 300 MB/s
  // with 1 MB stored for 4 MB raw gives 75 MB/s.
  std::printf("decode by Brotli alone, one-shot into a reused buffer: %.1f MB/s\n", decoder);
}

// "/beta/" + "../ui-base.css" -> "/ui-base.css", as the browser resolves a reference.
std::string resolve_reference(std::string_view base_folder, std::string_view reference) {
  const std::string joined = reference.starts_with("/") ? std::string(reference)
                                                        : std::string(base_folder) + std::string(reference);
  std::vector<std::string> parts;
  std::size_t i = 0;
  // "/beta/../ui-base.css" yields the parts "", "beta", ".." and "ui-base.css"; the ".." removes
  // "beta" again. The loop ends because `i` moves one past the end after the last part.
  while (i <= joined.size()) {
    const std::size_t end = std::min(joined.find('/', i), joined.size());
    const std::string part = joined.substr(i, end - i);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is ignored, as in a browser.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Every address the client page names in src= and href=, resolved against /beta/.
std::vector<std::string> client_page_addresses(const velmo::manifest::AssetProvider& assets) {
  std::vector<std::string> out = {"beta/index.html"};
  const auto page = assets.find_asset("/beta/index.html");
  if (!page) return out;
  const std::string html(page->begin(), page->end());
  // Matches quoted values only. Since "#" is excluded and a closing quote must follow, any
  // reference with a fragment is left out entirely.
  const std::regex ref(R"re((?:src|href)\s*=\s*["']([^"'#]+)["'])re");
  std::set<std::string> seen;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator(); ++it) {
    std::string target = (*it)[1];
    // These are not served from the table, so they would distort the count and the time.
    if (target.find("://") != std::string::npos || target.starts_with("data:") || target.starts_with("mailto:"))
      continue;
    // The query is cut off before resolving, so "app.js?v=1" and "app.js?v=2" become one address
    // and are listed once.
    target = resolve_reference("/beta/", target.substr(0, target.find('?')));
    if (seen.insert(target).second) out.push_back(target);
  }
  return out;
}

// The page is parsed before the clock starts, so only the requests are timed. Runs after
// bench_decode, whose mallopt call the printed "heap trimming off" refers to.
void bench_serve_client_page(const AssetTable& t) {
  const velmo::manifest::EmbeddedAssetProvider assets(t);
  const auto addresses = client_page_addresses(assets);
  constexpr int rounds = 20;
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    // Reset in each round, so that the printed size is that of one page load and not of all 20.
    bytes = 0;
    for (const std::string& a : addresses) bytes += velmo::manifest::resolve_asset_request(assets, a).body.size();
  }
  const double ms = seconds_since(start) * 1e3 / rounds;
  std::size_t missing = 0;
  // An address counts as missing when the resolver served a different key from the one asked for.
  // This is a separate pass so that the comparison stays out of the timing.
  for (const std::string& a : addresses)
    missing += velmo::manifest::resolve_asset_request(assets, a).served_key != velmo::manifest::asset_key(a);
  std::printf("serve the client page once (heap trimming off): %zu addresses (%zu not in the table), %.2f MB, "
              "%.2f ms (mean of %d)\n",
              addresses.size(), missing, bytes / 1e6, ms, rounds);
}

// Entries can point to the same compressed stream. Such a stream is stored once, but its raw size
// counts for each entry.
void report_size(const AssetTable& t) {
  std::set<const std::uint8_t*> streams;
  std::size_t stored = 0, raw = 0;
  for (const AssetEntry& e : t.entries) {
    // Streams are told apart by address. Two entries sharing a 1000-byte stream that unpacks to
    // 4000 bytes add 1000 to `stored` and 8000 to `raw`, which prints as 12.5%.
    if (streams.insert(e.data.data()).second) stored += e.data.size();
    raw += velmo::manifest::decompress_asset(e.data).value_or(std::vector<std::uint8_t>{}).size();
  }
  // Adds up the structures and the strings they point to, with one byte more per string for its
  // terminator.
  std::size_t index = t.entries.size() * sizeof(AssetEntry) + t.displacements.size_bytes();
  for (const AssetEntry& e : t.entries) index += e.path.size() + 1;
  for (const auto& h : t.script_hashes) index += sizeof h + h.source.size() + 1;
  std::printf("table: %zu entries, %zu stored streams, %zu displacement pairs, %zu script hashes\n", t.entries.size(),
              streams.size(), t.displacements.size(), t.script_hashes.size());
  // The percentage compares the streams alone with the raw files; the index is not part of it. The
  // test of `raw` avoids a division by zero.
  std::printf("binary size: %zu bytes compressed streams + %zu bytes index = %zu bytes; raw files %zu bytes (%.1f%%)\n",
              stored, index, stored + index, raw, raw ? 100.0 * stored / raw : 0.0);
}

}  // namespace

int main() {
  const AssetTable t = velmo::manifest::embedded_asset_table();
  // The benchmarks divide by the number of entries and by the raw size, so an empty table has to
  // stop here. It is not treated as an error.
  if (t.entries.empty()) {
    std::printf("the embedded asset table is empty: nothing to measure\n");
    return 0;
  }
  report_size(t);
  bench_lookup(t);
  bench_decode(t);
  bench_serve_client_page(t);
  return 0;
}
