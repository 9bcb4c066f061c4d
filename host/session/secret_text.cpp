// UTF-8 <-> UTF-16LE for the saved secret.
#include "session/secret_text.hpp"

namespace velmo::host {
namespace {

// Writes the low byte first: 0x20AC becomes AC 20. `unit` must fit in 16 bits, as higher bits
// would be lost.
void put_unit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Expects a valid code point and checks nothing itself. U+20AC takes the three-byte branch: 0xE0 |
// 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `i`; nothing for overlong forms, surrogates,
// values past U+10FFFF and truncated or malformed sequences.
std::optional<std::uint32_t> next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  // The caller must make sure that `i` is inside the text. `i` moves on only when a sequence was
  // decoded.
  const std::uint8_t lead = byte(i);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // `minimum` is the smallest value that needs this length. It exposes overlong forms: C0 80
    // decodes to 0, which is below 0x80 and is refused at the end.
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Has to come before the loop, which reads up to length - 1 bytes past the lead without checking
  // the end.
  if (i + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    // Every following byte must have the form 10xxxxxx; its low six bits are appended to the
    // value.
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += length;
  return cp;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> utf8_to_utf16le(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  // Enough for any input: one UTF-8 byte becomes two bytes, two or three become two, and four
  // become four.
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = next_code_point(utf8, i);
    if (!cp) return std::nullopt;
    if (*cp < 0x10000) {
      put_unit(out, *cp);
    } else {
      // Values past 0xFFFF are split into two surrogates of ten bits each. For U+1F600, v is
      // 0xF600, which gives 0xD83D and 0xDE00.
      const std::uint32_t v = *cp - 0x10000;
      put_unit(out, 0xD800 | (v >> 10));
      put_unit(out, 0xDC00 | (v & 0x3FF));
    }
  }
  return out;
}

std::optional<std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t k) { return static_cast<std::uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    // A low surrogate met here has no partner, since the one that ends a pair is skipped by the
    // extra ++k below.
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 >= units) return std::nullopt;
      const std::uint32_t low = unit(k + 1);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Reverses the split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++k;
    } else {
      put_utf8(out, u);
    }
  }
  return out;
}

}  // namespace velmo::host
