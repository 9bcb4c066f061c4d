// A small ZIP reader: the end record, the central directory and one stored or
// deflated entry, every offset bounds-checked, the CRC-32 compared at the end.
#include "updater/zip_archive.hpp"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::updater {
namespace {

using host::fail;

// The signatures as u32() reads them: the file bytes 50 4B 03 04 give 0x04034b50, the same four
// bytes is_zip_archive looks for.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
// Sizes of the fixed parts only. Names, extra fields and comments of variable length follow them,
// and their lengths have to be added from the record.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// Little-endian reads that report running past the end instead of doing it.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  // Subtracts instead of adding, because offset + length could wrap around. With 100 bytes, offset
  // 90 and length 10 pass, and length 11 does not.
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  // Does no bounds check of its own: the caller must first establish the range, with has() or from
  // the size.
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
  std::string_view slice(std::size_t at, std::size_t length) const { return data_.substr(at, length); }

 private:
  // Goes through unsigned char because plain char may be signed; a byte such as 0x80 would
  // otherwise spread its sign bit over the higher bits of the result.
  unsigned byte(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
  // Only a view: the string behind it must outlive this object and every slice taken from it.
  std::string_view data_;
};

// Filled from the central directory, not from the local header, where a ZIP writer that streams
// its output may leave the CRC and sizes at zero.
struct Entry {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t local_offset = 0;
};

// Searches backwards because a comment of unknown length may follow the record. Without a comment
// the first position tried, 22 bytes before the end, already matches.
std::optional<std::size_t> find_end_record(const Bytes& zip) {
  if (zip.size() < kEndRecordSize) return std::nullopt;
  std::size_t last = zip.size() - kEndRecordSize;
  std::size_t first = last > 0xFFFF ? last - 0xFFFF : 0;  // the archive comment is at most 64 KiB
  // The test comes before the decrement, so the body sees `last` down to `first` inclusive. For a
  // 22-byte file both are 0: `at` starts at 1, the body runs once with 0, and the loop ends.
  for (std::size_t at = last + 1; at-- > first;) {
    if (zip.u32(at) == kEndRecord) return at;
  }
  return std::nullopt;
}

host::Result<Entry> find_single_file(const Bytes& zip) {
  auto end = find_end_record(zip);
  if (!end) return fail("the update archive is not a ZIP archive");
  std::uint16_t count = zip.u16(*end + 10);
  std::uint32_t directory_size = zip.u32(*end + 12);
  std::uint32_t directory_offset = zip.u32(*end + 16);
  // All bits set in these fields means that the real value is in a ZIP64 record, so they must not
  // be used as a count or an offset.
  if (count == 0xFFFF || directory_offset == 0xFFFFFFFF) return fail("ZIP64 update archives are not supported");
  if (zip.u16(*end + 4) != 0 || zip.u16(*end + 6) != 0 || zip.u16(*end + 8) != count) {
    return fail("multi-part update archives are not supported");
  }
  // The directory must end before the end record starts. The sum is widened to 64 bits because two
  // 32-bit values could wrap to a small number.
  if (!zip.has(directory_offset, directory_size) || directory_offset + std::uint64_t{directory_size} > *end) {
    return fail("the update archive is damaged");
  }

  std::optional<Entry> found;
  std::size_t at = directory_offset;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (!zip.has(at, kCentralHeaderSize) || zip.u32(at) != kCentralHeader) return fail("the update archive is damaged");
    std::uint16_t name_length = zip.u16(at + 28);
    // A header with a 9-byte name and neither extra field nor comment takes 46 + 9 = 55 bytes. The
    // whole length is checked before the name is sliced out.
    std::size_t next = at + kCentralHeaderSize + name_length + zip.u16(at + 30) + zip.u16(at + 32);
    if (!zip.has(at, next - at)) return fail("the update archive is damaged");
    std::string_view name = zip.slice(at + kCentralHeaderSize, name_length);
    // A trailing slash marks a folder, which is skipped. The test for an empty name comes first
    // because back() needs at least one character; a nameless entry counts as a file.
    if (name.empty() || name.back() != '/') {
      if (found) return fail("the update archive holds more than one file");
      found = Entry{zip.u16(at + 8),  zip.u16(at + 10), zip.u32(at + 16),
                    zip.u32(at + 20), zip.u32(at + 24), zip.u32(at + 42)};
    }
    at = next;
  }
  if (!found) return fail("the update archive holds no setup program");
  return *found;
}

// Returns a view into the archive's bytes, still compressed if the entry is.
host::Result<std::string_view> entry_data(const Bytes& zip, const Entry& entry) {
  std::size_t at = entry.local_offset;
  if (!zip.has(at, kLocalHeaderSize) || zip.u32(at) != kLocalHeader) return fail("the update archive is damaged");
  // Uses the local header's own name and extra lengths, since its extra field may differ in length
  // from the one in the central directory.
  std::uint64_t start = std::uint64_t{at} + kLocalHeaderSize + zip.u16(at + 26) + zip.u16(at + 28);
  if (!zip.has(start, entry.compressed_size)) return fail("the update archive is damaged");
  return zip.slice(static_cast<std::size_t>(start), entry.compressed_size);
}

// Allocates the full expected size up front, so the caller must have limited that size before.
host::Result<std::string> inflate_raw(std::string_view compressed, std::uint32_t expected_size) {
  std::string out(expected_size, '\0');
  z_stream stream{};
  // Negative window bits select raw deflate data, which is what ZIP stores; with a positive value
  // zlib would expect its own header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail("the update archive could not be unpacked");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  // Catches a wrong size in both directions. If 100 bytes are expected, a longer stream runs out
  // of room before Z_STREAM_END, and one of 90 bytes ends properly but fails the total_out
  // comparison.
  bool complete = status == Z_STREAM_END && stream.total_out == expected_size;
  inflateEnd(&stream);
  if (!complete) return fail("the update archive is damaged");
  return out;
}

bool read_whole_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

// False also for a file that cannot be opened or has fewer than four bytes.
bool is_zip_archive(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

// Works in memory until the CRC matches, so a damaged or refused archive never creates or
// truncates the destination.
host::Status extract_setup_program(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                   std::uint64_t max_bytes) {
  std::string data;
  if (!read_whole_file(archive, data)) return fail("the update archive could not be read");
  Bytes zip(data);
  auto entry = find_single_file(zip);
  if (!entry) return fail(entry.error());
  // Bit 0 of the ZIP flags marks an encrypted entry.
  if (entry.value().flags & 1) return fail("encrypted update archives are not supported");
  // Has to precede inflate_raw, which allocates as many bytes as the entry claims.
  if (entry.value().size > max_bytes) return fail("the setup program in the update archive is too large");
  auto stored = entry_data(zip, entry.value());
  if (!stored) return fail(stored.error());

  std::string program;
  if (entry.value().method == 0) {
    // Stored data is not compressed, so both sizes must agree.
    if (entry.value().compressed_size != entry.value().size) return fail("the update archive is damaged");
    program.assign(stored.value());
  } else if (entry.value().method == 8) {
    auto inflated = inflate_raw(stored.value(), entry.value().size);
    if (!inflated) return fail(inflated.error());
    program = std::move(inflated).value();
  } else {
    return fail("the update archive uses an unsupported compression method");
  }
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(program.data()), static_cast<uInt>(program.size()));
  if (crc != entry.value().crc) return fail("the update archive is damaged");

  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  // The flush brings out a write error, such as a full disk, while it can still be reported; the
  // destructor would swallow it.
  if (!out.write(program.data(), static_cast<std::streamsize>(program.size())) || !out.flush()) {
    return fail("the setup program could not be written to disk");
  }
  return {};
}

}  // namespace velmo::updater
