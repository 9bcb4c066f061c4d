// Builds ZIP archives byte by byte with zlib's raw deflate.
#include "test_zip.hpp"

#include <zlib.h>

#include <cstdint>

namespace velmo::updater::testing {
namespace {

// Writes a complete ZIP archive in memory from a list of entries. make_zip() grows two strings
// side by side, the local headers with their data and the central directory that points back at
// them, then joins them and appends the end record. The put helpers write the little-endian fields
// ZIP asks for and keep only the low bits of a value that is too large.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string deflate_raw(const std::string& data) {
  z_stream stream{};
  // Negative window bits make zlib emit bare deflate data without its own header and checksum, the
  // form ZIP entries hold.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // With room for deflateBound bytes, a single Z_FINISH call can complete the stream; the string
  // is then cut to the bytes really written.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string body;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    std::string stored = entry.deflate ? deflate_raw(entry.data) : entry.data;
    // ZIP's CRC covers the uncompressed data, so it is taken from entry.data and not from stored.
    auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    std::uint16_t method = entry.deflate ? 8 : 0;
    // Must be read before the local header is appended, because the directory points at the
    // header's first byte. After one empty entry named "Velmo/", the next offset is 30 + 6 = 36.
    auto offset = static_cast<std::uint32_t>(body.size());

    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, 0);
    put16(body, method);
    put32(body, 0);  // time and date
    put32(body, crc);
    // Compressed size comes first, then the original size; the two are equal for a stored entry.
    put32(body, static_cast<std::uint32_t>(stored.size()));
    put32(body, static_cast<std::uint32_t>(entry.data.size()));
    put16(body, static_cast<std::uint32_t>(entry.name.size()));
    put16(body, 0);
    body += entry.name;
    body += stored;

    // Repeats the local header's method, CRC and sizes. They have to agree, since a reader may
    // take them from either place.
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, static_cast<std::uint32_t>(entry.data.size()));
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += entry.name;
  }
  std::string out = body + directory;
  // The end record gives the entry count twice, for this disk and for the whole archive, then the
  // directory's size and its start, which equals body.size() because the directory follows the
  // body directly. An empty list gives just these 22 bytes.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, 0);
  return out;
}

}  // namespace velmo::updater::testing
