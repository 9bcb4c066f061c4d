// minisign formats on top of libsodium (Ed25519, BLAKE2b-512, Base64).
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "updater/release_version.hpp"

namespace velmo::updater {
namespace {

using host::fail;

// Reads minisign keys and signatures out of two layers of Base64 and checks a file against them.
// Both parsers decode the outer text, split it into lines, decode the inner blobs and cut these at
// fixed offsets, leaving cryptography to verify_file. That function checks the trusted comment
// before it reads the file. check_signed_version only reads the comment, so its answer carries
// weight only when verify_file has passed for the same Signature.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Real files are a few hundred bytes; the caps keep hostile input from costing memory.
constexpr std::size_t kMaxKeyText = 4096;
constexpr std::size_t kMaxSignatureText = 16384;

// sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static local runs
// it once, even with several threads arriving together, and keeps a failure for good.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict Base64 with padding; surrounding whitespace (a trailing newline) is tolerated.
bool decode_base64(std::string_view text, std::string& out) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  // Four characters carry three bytes, and the extra 3 cover an incomplete last group: 56
  // characters get room for 45 bytes, enough for a key's 42.
  out.resize(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium reports success even when it stops early, so the
  // comparison with the text's end is what refuses leftovers: "aGk=x" decodes to "hi" but stops
  // before the x. The null ignore list means that white space inside the text is not skipped.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(length);
  return true;
}

// Lines ended by LF, with an optional CR before it; blank lines after the content are allowed.
std::vector<std::string_view> content_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\r\n\nb\n\n" gives "a", ""
  // and "b": blank lines in the middle stay and count towards the parsers' exact line totals.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Copies N bytes without looking at the size of `bytes`, so callers check the blob's length first.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool blake2b_of_file(const std::filesystem::path& path, unsigned char (&digest)[crypto_generichash_BYTES_MAX]) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof digest);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read is usually short and ends the loop, but its bytes are hashed first: a file of
    // 100000 bytes arrives as 65536 and then 34464.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  // Reaching the end also stops the loop, so only bad() tells a read error from a complete file.
  if (in.bad()) return false;
  crypto_generichash_final(&state, digest, sizeof digest);
  return true;
}

bool verify_detached(const std::array<unsigned char, 64>& sig, const unsigned char* message, std::size_t length,
                     const PublicKey& key) {
  return crypto_sign_verify_detached(sig.data(), message, length, key.key.data()) == 0;
}

}  // namespace

host::Result<PublicKey> parse_public_key(std::string_view text) {
  std::string file;
  if (text.size() > kMaxKeyText || !decode_base64(text, file)) return fail("the update public key is not valid Base64");
  std::vector<std::string_view> lines = content_lines(file);
  std::string blob;
  // The order matters: the line count guards the indexing, and the blob's size means something
  // only after decoding. 42 is 2 bytes of algorithm, 8 of key id and 32 of key.
  if (lines.size() != 2 || !starts_with(lines[0], kUntrustedPrefix) || !decode_base64(lines[1], blob) ||
      blob.size() != 42) {
    return fail("the update public key is not a minisign public key");
  }
  if (blob.compare(0, 2, "Ed") != 0) return fail("the update public key uses an unknown algorithm");
  PublicKey key;
  copy_into(key.key_id, std::string_view(blob).substr(2, 8));
  copy_into(key.key, std::string_view(blob).substr(10, 32));
  return key;
}

host::Result<Signature> parse_signature(std::string_view text) {
  std::string file;
  if (text.size() > kMaxSignatureText || !decode_base64(text, file)) {
    return fail("the installer signature is not valid Base64");
  }
  std::vector<std::string_view> lines = content_lines(file);
  std::string blob;
  std::string global;
  // The first blob's 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the global
  // signature is a bare 64 bytes without that header.
  if (lines.size() != 4 || !starts_with(lines[0], kUntrustedPrefix) || !decode_base64(lines[1], blob) ||
      blob.size() != 74 || !starts_with(lines[2], kTrustedPrefix) || !decode_base64(lines[3], global) ||
      global.size() != 64) {
    return fail("the installer signature is not a minisign signature");
  }
  Signature sig;
  if (blob.compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (blob.compare(0, 2, "Ed") != 0) {
    return fail("the installer signature uses an unknown algorithm");
  }
  copy_into(sig.key_id, std::string_view(blob).substr(2, 8));
  copy_into(sig.file_signature, std::string_view(blob).substr(10, 64));
  // Copied, because the line is a view into the local `file`. The prefix must go, since the global
  // signature does not cover it.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(sig.global_signature, global);
  return sig;
}

host::Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
  if (!sodium_ready()) return fail("the signature library could not start");
  // The id is only a label that gives a clearer error early; the proof comes from the two
  // signature checks below.
  if (signature.key_id != key.key_id) return fail("the installer was signed with another key");

  // The global signature binds the trusted comment (and its version) to this file signature.
  std::string signed_comment(reinterpret_cast<const char*>(signature.file_signature.data()),
                             signature.file_signature.size());
  // The signed message is the 64 raw signature bytes followed directly by the comment:
  // "version:0.3.6" makes 64 + 13 = 77 bytes.
  signed_comment += signature.trusted_comment;
  if (!verify_detached(signature.global_signature, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key)) {
    return fail("the signature's trusted comment does not verify");
  }

  bool verified = false;
  if (signature.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    if (!blake2b_of_file(file, digest)) return fail("the downloaded update could not be read");
    verified = verify_detached(signature.file_signature, digest, sizeof digest, key);
  } else {
    // Legacy signatures cover the raw bytes, so the whole file is needed at once.
    std::string bytes;
    if (!read_file(file, bytes)) return fail("the downloaded update could not be read");
    verified = verify_detached(signature.file_signature, reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size(), key);
  }
  if (!verified) return fail("the installer signature does not match the downloaded file");
  return {};
}

host::Status check_signed_version(const Signature& signature, std::string_view release_version) {
  constexpr std::string_view kField = "version:";
  std::string_view rest = signature.trusted_comment;
  bool named = false;
  while (true) {
    std::size_t tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    if (starts_with(field, kField)) {
      std::string_view signed_version = strip_leading_v(field.substr(kField.size()));
      // An exact text comparison in which only the signed side loses its "v". A later field can
      // still refuse: "version:0.3.6", TAB, "version:0.3.5" fails for release 0.3.6 at the second
      // field.
      if (signed_version != release_version) {
        return fail("the signature is for version " + std::string(signed_version.substr(0, 64)) + ", not " +
                    std::string(release_version));
      }
      named = true;
    }
    // Tested after the field is handled, so the last field, which no TAB follows, is still
    // checked. An empty comment is one empty field and ends as unnamed.
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (!named) return fail("the signature's trusted comment names no version");
  return {};
}

}  // namespace velmo::updater
