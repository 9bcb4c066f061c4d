// libsodium-backed signer for the tests.
#include "test_signing.hpp"

#include <sodium.h>

#include <stdexcept>

namespace velmo::updater::testing {
namespace {

// Makes throwaway Ed25519 keys and the minisign texts built from them. A key from generate_key()
// feeds public_key_setting() for the updater's side and sign() for the release's side, and both
// carry the same key id. sign() fills a SignatureFile in order, the file signature first and then
// the global signature over it, and text() encodes the parts as they stand at that moment.
std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

TestKey generate_key() {
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  TestKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string base64(std::string_view bytes) {
  // The library's length counts the terminating NUL: 3 bytes need 4 characters and report 5, which
  // is why the last one is dropped below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string public_key_setting(const TestKey& key) {
  // The blob is 2 + 8 + 32 = 42 bytes, which Base64 turns into 56 characters.
  std::string blob = "Ed";
  blob += as_text(key.key_id.data(), key.key_id.size());
  blob += as_text(key.public_key.data(), key.public_key.size());
  // Eight id bytes give 16 hex digits, and sodium_bin2hex adds a NUL.
  char hex[17];
  sodium_bin2hex(hex, sizeof hex, key.key_id.data(), key.key_id.size());
  return base64("untrusted comment: minisign public key " + std::string(hex) + "\n" + base64(blob) + "\n");
}

std::string SignatureFile::text() const {
  // Layout is algorithm, key id, signature: 2 + 8 + 64 = 74 bytes. Nothing is checked or signed
  // again here, so a part spoiled by a test reaches the text unchanged.
  std::string blob = algorithm;
  blob += as_text(key_id.data(), key_id.size());
  blob += as_text(file_signature.data(), file_signature.size());
  return "untrusted comment: signature from a test key\n" + base64(blob) + "\ntrusted comment: " + trusted_comment +
         "\n" + base64(as_text(global_signature.data(), global_signature.size())) + "\n";
}

SignatureFile sign(const TestKey& key, std::string_view data, std::string trusted_comment, bool prehashed) {
  SignatureFile file;
  file.algorithm = prehashed ? "ED" : "Ed";
  file.key_id = key.key_id;
  file.trusted_comment = std::move(trusted_comment);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // "ED" signs the 64-byte BLAKE2b digest of the data, "Ed" the data itself. The algorithm field
  // has to match the branch taken, since a verifier chooses by it.
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes, data.size(), nullptr, 0);
    crypto_sign_detached(file.file_signature.data(), nullptr, digest, sizeof digest, key.secret_key.data());
  } else {
    crypto_sign_detached(file.file_signature.data(), nullptr, bytes, data.size(), key.secret_key.data());
  }
  sign_trusted_comment(key, file);
  return file;
}

void sign_trusted_comment(const TestKey& key, SignatureFile& file) {
  // The message is the 64 raw signature bytes followed by the comment. The key id and algorithm
  // are not part of it, so changing those leaves this signature valid.
  std::string message(as_text(file.file_signature.data(), file.file_signature.size()));
  message += file.trusted_comment;
  crypto_sign_detached(file.global_signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.secret_key.data());
}

}  // namespace velmo::updater::testing
