// Test-only minisign signing with keys generated at test time (no key is stored
// anywhere). Produces the same texts the backend's release process would.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace velmo::updater::testing {

struct TestKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};
};

TestKey generate_key();

std::string base64(std::string_view bytes);

// The `pubkey` setting: Base64 of the two-line public-key file.
std::string public_key_setting(const TestKey& key);

// A signature file's parts, kept separate so tests can spoil one of them.
struct SignatureFile {
  std::string algorithm = "ED";
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> file_signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};

  std::string text() const;
  std::string field() const { return base64(text()); }  // as the release description carries it
};

SignatureFile sign(const TestKey& key, std::string_view data, std::string trusted_comment, bool prehashed = true);

// Signs the trusted comment again, after a test changed it or the file signature.
void sign_trusted_comment(const TestKey& key, SignatureFile& file);

}  // namespace velmo::updater::testing
