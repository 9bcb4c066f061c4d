// minisign keys and signatures: real round trips with keys made here, every way a
// signature can be wrong, and hostile key and signature texts.
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "test_files.hpp"
#include "test_signing.hpp"

namespace velmo::updater {
namespace {

using testing::base64;
using testing::ScratchDir;
using testing::SignatureFile;
using testing::TestKey;

constexpr std::string_view kInstaller = "#!/bin/sh\necho installing\n";

class Minisign : public ::testing::Test {
 protected:
  TestKey key = testing::generate_key();
  ScratchDir dir;
  std::filesystem::path installer = dir.write("setup", kInstaller);

  PublicKey public_key(const TestKey& k) {
    auto parsed = parse_public_key(testing::public_key_setting(k));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? parsed.value() : PublicKey{};
  }

  host::Status verify(const SignatureFile& file, const TestKey& k) {
    auto sig = parse_signature(file.field());
    if (!sig) return host::fail(sig.error());
    return verify_file(public_key(k), sig.value(), installer);
  }
};

TEST_F(Minisign, PublicKeySettingIsTheLengthTheManifestExpects) {
  EXPECT_EQ(testing::public_key_setting(key).size(), 152u);
  PublicKey parsed = public_key(key);
  EXPECT_EQ(parsed.key_id, key.key_id);
  EXPECT_EQ(parsed.key, key.public_key);
}

TEST_F(Minisign, VerifiesPrehashedAndLegacySignatures) {
  for (bool prehashed : {true, false}) {
    SignatureFile file = testing::sign(key, kInstaller, "timestamp:1\tversion:0.3.6", prehashed);
    auto sig = parse_signature(file.field());
    ASSERT_TRUE(sig.ok()) << sig.error();
    EXPECT_EQ(sig.value().prehashed, prehashed);
    EXPECT_EQ(sig.value().trusted_comment, "timestamp:1\tversion:0.3.6");
    EXPECT_TRUE(verify(file, key).ok()) << (prehashed ? "ED" : "Ed");
  }
}

TEST_F(Minisign, RefusesEveryWrongSignature) {
  SignatureFile good = testing::sign(key, kInstaller, "version:0.3.6");
  TestKey other = testing::generate_key();

  SignatureFile other_key_same_id = testing::sign(other, kInstaller, "version:0.3.6");
  other_key_same_id.key_id = key.key_id;
  SignatureFile wrong_id = good;
  wrong_id.key_id[0] ^= 1;
  SignatureFile edited_comment = good;
  edited_comment.trusted_comment = "version:9.9.9";  // not signed again
  SignatureFile other_file = testing::sign(key, "#!/bin/sh\necho something else\n", "version:0.3.6");
  SignatureFile ed_claims_prehash = testing::sign(key, kInstaller, "version:0.3.6", false);
  ed_claims_prehash.algorithm = "ED";

  struct Case {
    const char* what;
    SignatureFile file;
    const TestKey* verifier;
  } cases[] = {
      {"signed by another key", good, &other},
      {"another key under our key id", other_key_same_id, &key},
      {"wrong key id", wrong_id, &key},
      {"trusted comment changed", edited_comment, &key},
      {"signature of another file", other_file, &key},
      {"legacy signature labelled pre-hashed", ed_claims_prehash, &key},
  };
  for (const Case& c : cases) EXPECT_FALSE(verify(c.file, *c.verifier).ok()) << c.what;

  // One tampered byte in the file, for both kinds of signature.
  for (bool prehashed : {true, false}) {
    SignatureFile file = testing::sign(key, kInstaller, "version:0.3.6", prehashed);
    std::string tampered(kInstaller);
    tampered[12] ^= 0x20;
    dir.write("setup", tampered);
    EXPECT_FALSE(verify(file, key).ok()) << "tampered byte";
    dir.write("setup", kInstaller);
  }
  EXPECT_TRUE(verify(good, key).ok());  // the cases above failed for their own reason
}

TEST_F(Minisign, TrustedCommentMustNameTheReleaseVersion) {
  struct Case {
    const char* comment;
    bool ok;
  } cases[] = {
      {"timestamp:1700000000\tfile:setup.exe\tversion:0.3.6", true},
      {"version:v0.3.6", true},
      {"version:0.3.6\tversion:0.3.6", true},
      {"timestamp:1700000000\tfile:setup.exe", false},
      {"", false},
      {"version:0.3.5", false},
      {"version:0.3.6+1", false},
      {"version:0.3.6\tversion:0.3.7", false},
      {"version: 0.3.6", false},
      {"Version:0.3.6", false},
      {"file:version:0.3.6", false},
      {"version:0.3.6 ", false},
  };
  for (const Case& c : cases) {
    auto sig = parse_signature(testing::sign(key, kInstaller, c.comment).field());
    ASSERT_TRUE(sig.ok()) << c.comment;
    EXPECT_EQ(check_signed_version(sig.value(), "0.3.6").ok(), c.ok) << c.comment;
  }
}

TEST_F(Minisign, RefusesHostilePublicKeys) {
  std::string good_file = "untrusted comment: k\n" + base64("Ed" + std::string(40, 'k')) + "\n";
  ASSERT_TRUE(parse_public_key(base64(good_file)).ok());
  const std::string cases[] = {
      "",
      "not base64!",
      base64(good_file).substr(1),
      base64(good_file) + "=",
      base64(good_file) + std::string(5000, 'A'),
      base64(""),
      base64(base64("Ed" + std::string(40, 'k'))),  // key line without its comment line
      base64("comment: k\n" + base64("Ed" + std::string(40, 'k')) + "\n"),
      base64("untrusted comment: k\n" + base64("Ed" + std::string(39, 'k')) + "\n"),
      base64("untrusted comment: k\n" + base64("Ed" + std::string(41, 'k')) + "\n"),
      base64("untrusted comment: k\n" + base64("ED" + std::string(40, 'k')) + "\n"),
      base64("untrusted comment: k\n" + base64("Ed" + std::string(40, 'k')) + "\nextra line\n"),
      base64("untrusted comment: k\n" + base64("Ed" + std::string(40, 'k')).substr(0, 40) + "\n"),
      base64("untrusted comment: k\n" + std::string(56, '*') + "\n"),
      base64(std::string("untrusted comment: k\n\0", 22)),
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_public_key(text).ok()) << text.substr(0, 80);
}

TEST_F(Minisign, RefusesHostileSignatureFiles) {
  SignatureFile good = testing::sign(key, kInstaller, "version:0.3.6");
  const std::string text = good.text();
  auto replace_line = [&](int index, const std::string& line) {
    std::string out;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
      std::size_t end = text.find('\n', start);
      out += (i == index ? line : text.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    return base64(out);
  };
  SignatureFile unknown_algorithm = good;
  unknown_algorithm.algorithm = "EC";

  const std::string cases[] = {
      "",
      "   ",
      "%%%%",
      good.field().substr(0, good.field().size() - 1),
      base64(text.substr(0, text.size() / 2)),
      base64(text + "fifth line\n"),
      base64(std::string(20000, 'x')),
      replace_line(0, "comment: missing prefix"),
      replace_line(1, base64(std::string(73, 's'))),
      replace_line(1, base64(std::string(75, 's'))),
      replace_line(1, "!!!!"),
      replace_line(2, "untrusted comment: in place of the trusted one"),
      replace_line(3, base64(std::string(63, 'g'))),
      replace_line(3, ""),
      unknown_algorithm.field(),
  };
  for (const std::string& field : cases) EXPECT_FALSE(parse_signature(field).ok()) << field.substr(0, 80);

  // Line ends written as CRLF, and a field followed by a newline, are still the same file.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(parse_signature(base64(crlf)).ok());
  EXPECT_TRUE(parse_signature(good.field() + "\n").ok());
}

}  // namespace
}  // namespace velmo::updater
