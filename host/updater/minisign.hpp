// minisign public keys and signature files, and the checks an installer must pass
// before it may run: key id, the signature over the file (legacy "Ed" or
// pre-hashed "ED"), the global signature over the trusted comment, and the
// version that the trusted comment names.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmo::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": Ed25519 over the BLAKE2b-512 of the file
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> file_signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<unsigned char, 64> global_signature{};
};

// `text` is the Base64 of a whole minisign public-key file (comment line and key line).
host::Result<PublicKey> parse_public_key(std::string_view text);

// `text` is the Base64 of a whole minisign signature file.
host::Result<Signature> parse_signature(std::string_view text);

// Key id, trusted-comment signature and file signature, in that order.
host::Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

// The trusted comment's TAB-separated fields must include "version:<version>"
// (leading "v" ignored), and every such field must name `release_version`.
host::Status check_signed_version(const Signature& signature, std::string_view release_version);

}  // namespace velmo::updater
