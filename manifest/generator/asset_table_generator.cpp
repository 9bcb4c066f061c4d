// Build-time generator of the embedded asset table. It walks the web folder, stores
// each file as one Brotli stream (identical files share one stream), computes the
// script hash list and searches a SipHash key with displacement pairs that give every
// path its own slot. It writes a C++ source of static tables and a JSON summary.
//
// usage: velmo_asset_table_generator --web DIR --out FILE.cpp --function NAME
//                                    [--summary FILE.json] [--quality 0-11]
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/manifest/asset_table.hpp"
#include "velmo/manifest/siphash.hpp"

namespace fs = std::filesystem;
using velmo::manifest::AssetSlot;
using velmo::manifest::Displacement;

namespace {

constexpr int brotli_window_bits = 22;
constexpr std::size_t entries_per_pair = 5;
constexpr std::uint64_t key_seed = 0x76656c6d6f2d6b31ULL;  // fixed, so equal inputs give equal tables
constexpr int key_attempts = 10000;

struct Options {
  fs::path web;
  fs::path out;
  std::string function;
  std::optional<fs::path> summary;
  int quality = BROTLI_MAX_QUALITY;
};

struct SourceFile {
  std::string path;  // "/beta/index.html"
  std::string bytes;
  std::size_t stream = 0;  // index into the distinct streams
};

struct Table {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slot_to_file;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "asset table generator: " << message << '\n';
  std::exit(1);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) fail("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--web") o.web = value;
    else if (arg == "--out") o.out = value;
    else if (arg == "--function") o.function = value;
    else if (arg == "--summary") o.summary = value;
    else if (arg == "--quality") o.quality = std::stoi(value);
    else fail("unknown option " + arg);
  }
  if (o.web.empty() || o.out.empty() || o.function.empty()) fail("--web, --out and --function are required");
  return o;
}

// Source folders of the generated bundles and hidden files are not served.
bool is_served(const fs::path& name) {
  const std::string n = name.filename().string();
  return !n.empty() && n.front() != '.' && !n.ends_with("-src");
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every served file, sorted by URL path.
std::vector<SourceFile> walk(const fs::path& web) {
  std::vector<SourceFile> files;
  if (!fs::is_directory(web)) return files;
  for (auto it = fs::recursive_directory_iterator(web); it != fs::recursive_directory_iterator(); ++it) {
    if (!is_served(it->path())) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) {
      files.push_back({"/" + fs::relative(it->path(), web).generic_string(), read_file(it->path()), 0});
    }
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

std::string compress(const std::string& bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, brotli_window_bits, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    fail("Brotli compression failed");
  out.resize(size);
  return out;
}

std::string script_hash_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt of the displacement search with a given key: buckets of about five
// paths, largest first, each given the first (d1, d2) that puts all its paths in free slots.
std::optional<Table> try_key(const std::vector<SourceFile>& files, std::uint64_t key) {
  const std::size_t n = files.size();
  const std::size_t pair_count = (n + entries_per_pair - 1) / entries_per_pair;
  struct Hashes { std::uint32_t g, f1, f2; };
  std::vector<Hashes> hashes;
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) {
    const auto h = velmo::manifest::siphash13_128(0, key, files[i].path);
    hashes.push_back({static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                      static_cast<std::uint32_t>(h.h2)});
    buckets[hashes.back().g % pair_count].push_back(i);
  }
  std::vector<std::size_t> order(pair_count);
  for (std::size_t b = 0; b < pair_count; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Table t{key, std::vector<Displacement>(pair_count), std::vector<std::size_t>(n, SIZE_MAX)};
  std::vector<std::uint64_t> tried(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::pair<std::size_t, std::size_t>> placed;
  for (std::size_t b : order) {
    bool found = false;
    for (std::uint32_t d1 = 0; d1 < n && !found; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !found; ++d2) {
        ++generation;
        placed.clear();
        bool fits = true;
        for (std::size_t i : buckets[b]) {
          const std::uint32_t mixed = d2 + hashes[i].f1 * d1 + hashes[i].f2;
          const std::size_t slot = mixed % n;
          if (t.slot_to_file[slot] != SIZE_MAX || tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          placed.emplace_back(slot, i);
        }
        if (!fits) continue;
        t.displacements[b] = Displacement{d1, d2};
        for (auto [slot, i] : placed) t.slot_to_file[slot] = i;
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return t;
}

Table find_table(const std::vector<SourceFile>& files) {
  std::uint64_t state = key_seed;
  for (int attempt = 0; attempt < key_attempts; ++attempt) {
    if (auto t = try_key(files, splitmix64(state))) return *t;
  }
  fail("no hash key places every path");
}

// Checks the table with the runtime's own slot function.
void verify(const Table& t, const std::vector<SourceFile>& files) {
  for (std::size_t slot = 0; slot < t.slot_to_file.size(); ++slot) {
    const auto s = velmo::manifest::asset_slot(t.displacements, files.size(), t.key,
                                               files[t.slot_to_file[slot]].path);
    if (!s || s->slot != slot) fail("generated table does not match the runtime lookup");
  }
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string hex64(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llxULL", static_cast<unsigned long long>(v));
  return buf;
}

void write_source(const Options& o, const std::vector<SourceFile>& files, const std::vector<std::string>& streams,
                  const Table& t, const std::vector<std::string>& hashes) {
  std::ofstream out(o.out, std::ios::binary | std::ios::trunc);
  if (!out) fail("cannot write " + o.out.string());
  out << "// Generated at build time by velmo_asset_table_generator from the web folder. Do not edit.\n"
      << "#include \"velmo/manifest/asset_table.hpp\"\n\n"
      << "namespace velmo::manifest {\nnamespace {\n\n";
  for (std::size_t s = 0; s < streams.size(); ++s) {
    out << "constexpr std::uint8_t stream_" << s << "[] = {";
    for (std::size_t i = 0; i < streams[s].size(); ++i) {
      if (i % 20 == 0) out << "\n   ";
      char buf[8];
      std::snprintf(buf, sizeof buf, " 0x%02x,", static_cast<unsigned char>(streams[s][i]));
      out << buf;
    }
    out << "\n};\n";
  }
  if (!files.empty()) {
    out << "\nconstexpr AssetEntry entries[] = {\n";
    for (std::size_t file : t.slot_to_file)
      out << "    {" << cpp_string(files[file].path) << ", stream_" << files[file].stream << "},\n";
    out << "};\n\nconstexpr Displacement displacements[] = {\n";
    for (const Displacement& d : t.displacements) out << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
    out << "};\n";
  }
  if (!hashes.empty()) {
    out << "\nconstexpr ScriptHash script_hashes[] = {\n";
    for (const std::string& h : hashes) out << "    {ScriptHashKind::script, " << cpp_string(h) << "},\n";
    out << "};\n";
  }
  const char* entries = files.empty() ? "std::span<const AssetEntry>{}" : "entries";
  const char* pairs = files.empty() ? "std::span<const Displacement>{}" : "displacements";
  const char* script = hashes.empty() ? "std::span<const ScriptHash>{}" : "script_hashes";
  out << "\n}  // namespace\n\n"
      << "AssetTable " << o.function << "() noexcept {\n"
      << "  return AssetTable{" << pairs << ", " << entries << ", " << hex64(t.key) << ", " << script
      << ",\n                    PageScriptHashMap{{}, {}, " << hex64(t.key) << "}};\n"
      << "}\n\n}  // namespace velmo::manifest\n";
  if (!out) fail("cannot write " + o.out.string());
}

nlohmann::json lookup_example(const Table& t, const std::vector<SourceFile>& files, const std::string& path) {
  const auto s = velmo::manifest::asset_slot(t.displacements, files.size(), t.key, path);
  if (!s) return nullptr;
  const bool stored = files[t.slot_to_file[s->slot]].path == path;
  return {{"path", path}, {"pair_index", s->pair_index}, {"slot", s->slot}, {"stored_there", stored}};
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  if (sodium_init() < 0) fail("libsodium failed to initialise");

  std::vector<SourceFile> files = walk(o.web);

  // One stream per distinct content.
  std::map<std::string, std::size_t> stream_of_content;
  std::vector<std::string> streams;
  std::size_t raw_bytes = 0, stored_bytes = 0;
  for (SourceFile& f : files) {
    raw_bytes += f.bytes.size();
    auto [it, inserted] = stream_of_content.emplace(f.bytes, streams.size());
    if (inserted) {
      streams.push_back(compress(f.bytes, o.quality));
      stored_bytes += streams.back().size();
    }
    f.stream = it->second;
  }

  std::vector<std::string> hashes;
  for (const SourceFile& f : files)
    if (f.path.ends_with(".js")) hashes.push_back(script_hash_source(f.bytes));
  std::sort(hashes.begin(), hashes.end());

  const Table table = find_table(files);
  verify(table, files);
  write_source(o, files, streams, table, hashes);

  nlohmann::json summary = {
      {"hash_key", hex64(table.key).substr(0, 18)},
      {"entries", files.size()},
      {"distinct_streams", streams.size()},
      {"stored_bytes", stored_bytes},
      {"raw_bytes", raw_bytes},
      {"script_hashes", hashes.size()},
      {"brotli_window_bits", brotli_window_bits},
      {"brotli_quality", o.quality},
  };
  summary["displacements"] = nlohmann::json::array();
  for (const Displacement& d : table.displacements)
    summary["displacements"].push_back("(" + std::to_string(d.d1) + ", " + std::to_string(d.d2) + ")");
  summary["examples"] = {lookup_example(table, files, "/beta/index.html"), lookup_example(table, files, "/index.html")};
  if (o.summary) std::ofstream(*o.summary, std::ios::trunc) << summary.dump(2) << '\n';

  std::cout << "asset table: " << files.size() << " entries, " << streams.size() << " streams, " << stored_bytes
            << " bytes stored for " << raw_bytes << ", key " << hex64(table.key).substr(0, 18) << ", "
            << table.displacements.size() << " displacement pairs, " << hashes.size() << " script hashes\n";
  return 0;
}
