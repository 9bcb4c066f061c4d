// Content type of a served file: ".svg" by name, then known file signatures, then the
// extension table, with "text/html" as the last word. JavaScript, CSS and plain text
// carry no signature and are left to the extension table.
#include "velmo/manifest/asset_request.hpp"

#include <array>
#include <cctype>
#include <optional>

namespace velmo::manifest {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The size check comes first, so no index below can run past the data. The cast matters where char
// is signed: the first byte of the PNG signature, 0x89, would otherwise be negative and never
// equal the unsigned data byte.
bool starts_with(Bytes b, std::string_view sig, std::size_t offset = 0) {
  if (b.size() < offset + sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i)
    if (b[offset + i] != static_cast<std::uint8_t>(sig[i])) return false;
  return true;
}

// Data that is too short gives an empty view, which equals no four-letter brand, so callers
// compare without their own length check. The view points into the caller's bytes and is valid
// only as long as they are.
std::string_view slice(Bytes b, std::size_t offset, std::size_t n) {
  if (b.size() < offset + n) return {};
  return {reinterpret_cast<const char*>(b.data() + offset), n};
}

// HTML markup: after leading whitespace, a known opening tag (case-insensitive)
// followed by a space or ">".
bool is_html(Bytes b) {
  static constexpr std::array<std::string_view, 17> tags = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR",  "<P",   "<!--"};
  std::size_t start = 0;
  while (start < b.size() && (b[start] == ' ' || b[start] == '\t' || b[start] == '\n' || b[start] == '\r' ||
                              b[start] == '\f'))
    ++start;
  for (std::string_view tag : tags) {
    // The extra 1 is for the byte after the tag, which is read below. Data that stops right behind
    // a tag therefore does not match it.
    if (b.size() < start + tag.size() + 1) continue;
    bool same = true;
    // Only the data is upper-cased, so entries in the tag table must be written in upper case to
    // match at all.
    for (std::size_t i = 0; i < tag.size() && same; ++i)
      same = std::toupper(b[start + i]) == static_cast<unsigned char>(tag[i]);
    const std::uint8_t after = b[start + tag.size()];
    // The following byte keeps short tags from claiming longer words: "<article>" matches "<A",
    // but the next byte is "r", so it is not taken for an anchor.
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

// ISO base media files: "ftyp" at offset 4, then the major brand and compatible brands.
std::optional<std::string_view> iso_media_type(Bytes b) {
  if (!starts_with(b, "ftyp", 4) || b.size() < 12) return std::nullopt;
  // The first four bytes are the box length, most significant byte first: 00 00 00 1C gives 28, so
  // compatible brands are read at 16, 20 and 24.
  const std::size_t box = (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
  // The length comes from the file, so it is capped at the data present. A value below 12 is
  // raised to 12, which leaves the brand loop empty and only the major brand counting.
  const std::size_t end = std::min(b.size(), std::max<std::size_t>(box, 12));
  const auto has_brand = [&](std::string_view brand) {
    if (slice(b, 8, 4) == brand) return true;
    // Bytes 12 to 15 hold the minor version, not a brand, so the list starts at 16.
    for (std::size_t at = 16; at + 4 <= end; at += 4)
      if (slice(b, at, 4) == brand) return true;
    return false;
  };
  // AVIF is looked for among all brands before the major brand is judged. A file with major brand
  // "mif1" that also lists "avif" would otherwise be reported as image/heif.
  if (has_brand("avif") || has_brand("avis")) return "image/avif";
  const std::string_view major = slice(b, 8, 4);
  if (major == "heic" || major == "heix" || major == "mif1" || major == "msf1") return "image/heif";
  if (major == "M4A " || major == "M4B ") return "audio/mp4";
  if (major == "qt  ") return "video/quicktime";
  if (major == "3gp4" || major == "3gp5" || major == "3g2a") return "video/3gpp";
  return "video/mp4";
}

std::optional<std::string_view> sniff(Bytes b) {
  if (auto iso = iso_media_type(b)) return iso;
  struct Signature {
    std::string_view bytes;
    std::size_t offset;
    std::string_view type;
  };
  // Signatures containing a zero byte need an explicit length, because a view built from a plain
  // literal ends at the first zero. The wasm literal is split since "a" is a hex digit and would
  // be read as part of the escape.
  static constexpr std::array<Signature, 27> signatures = {{
      {"\x89PNG\r\n\x1a\n", 0, "image/png"},
      {"\xFF\xD8\xFF", 0, "image/jpeg"},
      {"GIF87a", 0, "image/gif"},
      {"GIF89a", 0, "image/gif"},
      {"WEBP", 8, "image/webp"},
      {std::string_view("\x00\x00\x01\x00", 4), 0, "image/vnd.microsoft.icon"},
      {std::string_view("II*\x00", 4), 0, "image/tiff"},
      {std::string_view("MM\x00*", 4), 0, "image/tiff"},
      {"\xFF\x0A", 0, "image/jxl"},
      {"ID3", 0, "audio/mpeg"},
      {"OggS", 0, "audio/ogg"},
      {"fLaC", 0, "audio/x-flac"},
      {"WAVE", 8, "audio/x-wav"},
      {"MThd", 0, "audio/midi"},
      {"\x1A\x45\xDF\xA3", 0, "video/webm"},
      {"AVI ", 8, "video/x-msvideo"},
      {"FLV\x01", 0, "video/x-flv"},
      {"wOFF", 0, "application/font-woff"},
      {"wOF2", 0, "application/font-woff"},
      {std::string_view("\x00\x01\x00\x00\x00", 5), 0, "application/font-sfnt"},
      {"OTTO", 0, "application/font-sfnt"},
      {"PK\x03\x04", 0, "application/zip"},
      {"\x1F\x8B", 0, "application/gzip"},
      {"7z\xBC\xAF\x27\x1C", 0, "application/x-7z-compressed"},
      {"Rar!\x1A\x07", 0, "application/vnd.rar"},
      {"%PDF", 0, "application/pdf"},
      {std::string_view("\x00" "asm", 4), 0, "application/wasm"},
  }};
  // Entries at offset 8 are RIFF subtypes, so they also need "RIFF" at the start; "WAVE" at offset
  // 8 alone is not enough.
  for (const Signature& s : signatures)
    if (starts_with(b, s.bytes, s.offset) && (s.offset != 8 || starts_with(b, "RIFF"))) return s.type;
  // A bitmap needs its reserved header words to be zero, so text that begins "BM" is not one.
  if (b.size() >= 14 && starts_with(b, "BM") && b[6] == 0 && b[7] == 0 && b[8] == 0 && b[9] == 0)
    return "image/bmp";
  if (is_html(b)) return "text/html";
  if (starts_with(b, "<?xml")) return "text/xml";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  // A path without a dot is compared whole, so "js" still finds its rule. The comparison is
  // case-sensitive.
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Rule {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr std::array<Rule, 15> rules = {{
      {"js", "text/javascript"},        {"mjs", "text/javascript"},
      {"css", "text/css"},              {"less", "text/css"},
      {"sass", "text/css"},             {"styl", "text/css"},
      {"html", "text/html"},            {"txt", "text/plain"},
      {"json", "application/json"},     {"jsonld", "application/ld+json"},
      {"csv", "text/csv"},              {"ico", "image/vnd.microsoft.icon"},
      {"rtf", "application/rtf"},       {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
  }};
  for (const Rule& r : rules)
    if (r.ext == ext) return r.type;
  return "text/html";
}

}  // namespace

std::string content_type_for(std::string_view request_path, std::span<const std::uint8_t> bytes) {
  // The name is tested before the content because an SVG often opens with "<?xml", which sniff
  // would report as text/xml.
  if (request_path.ends_with(".svg")) return "image/svg+xml";
  // A recognised signature beats the extension: PNG bytes requested as "logo.js" are served as
  // image/png.
  if (const auto sniffed = sniff(bytes); sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  return std::string(type_by_extension(request_path));
}

}  // namespace velmo::manifest
