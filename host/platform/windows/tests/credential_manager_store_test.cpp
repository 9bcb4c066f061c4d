// The session commands on the Windows Credential Manager (under Wine): the round trip,
// the credential as Windows keeps it, and secrets that another program wrote.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include "call_probe.hpp"
#include "session/secret_text.hpp"
#include "session/session_commands.hpp"

namespace velmo::host {
namespace {

using testing::CallProbe;

// Drives the session commands through run and checks the results against the real credential under
// this target name. The fixture clears that credential before each test and deletes it afterwards,
// so the tests do not see each other's secrets. One test goes through the commands alone, one
// reads the stored credential directly, and one uses plant to put secrets there that the save
// command did not write.
constexpr const wchar_t* target = L"current-session.Velmo.Desktop";

CallProbe run(std::string name, nlohmann::json args = nlohmann::json::object()) {
  CallProbe probe(std::move(name), std::move(args));
  EXPECT_TRUE(handle_session_command(probe.call));
  return probe;
}

// A credential under the session's target written the way any other program could.
void plant(const std::vector<std::uint8_t>& secret) {
  // No user name is set and the persistence differs from what a save writes, so reading must
  // depend on neither. A failed ASSERT leaves only this function, not the test that called it.
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(target);
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = const_cast<BYTE*>(secret.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

// Low byte first and no closing zero: U+1F600 is the pair D83D DE00 and becomes 3D D8 00 DE.
std::vector<std::uint8_t> utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

class CredentialManagerStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run("velmo_session_clear").resolved()); }
  // The result is ignored, because a test may have left nothing to delete.
  void TearDown() override { CredDeleteW(target, CRED_TYPE_GENERIC, 0); }
};

TEST_F(CredentialManagerStore, SaveGetOverwriteClear) {
  EXPECT_EQ(run("velmo_session_get").payload(), nullptr);
  const std::string first(40, 'f');
  // 8 characters and 248 more make 256, which take 512 bytes as UTF-16.
  const std::string second = "second_-" + std::string(248, '2');  // 256 bytes
  ASSERT_TRUE(run("velmo_session_save", {{"token", first}}).resolved());
  EXPECT_EQ(run("velmo_session_get").payload(), first);
  ASSERT_TRUE(run("velmo_session_save", {{"token", second}}).resolved());
  EXPECT_EQ(run("velmo_session_get").payload(), second);

  EXPECT_TRUE(run("velmo_session_clear").resolved());
  EXPECT_EQ(run("velmo_session_get").payload(), nullptr);
  EXPECT_TRUE(run("velmo_session_clear").resolved()) << "clearing nothing still resolves";
}

TEST_F(CredentialManagerStore, CredentialIsAGenericEnterpriseCredentialHoldingUtf16WithoutZero) {
  const std::string token = "Windows_Token-" + std::string(30, 'w');
  ASSERT_TRUE(run("velmo_session_save", {{"token", token}}).resolved());

  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(CredReadW(target, CRED_TYPE_GENERIC, 0, &credential)) << GetLastError();
  EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_STREQ(credential->UserName, L"current-session");
  // Windows may return an unset alias as null or as an empty string, so both pass.
  EXPECT_TRUE(credential->TargetAlias == nullptr || *credential->TargetAlias == L'\0');
  EXPECT_EQ(credential->AttributeCount, 0u);
  // Copied out because the blob belongs to the credential that CredFree releases.
  const std::vector<std::uint8_t> stored(credential->CredentialBlob,
                                         credential->CredentialBlob + credential->CredentialBlobSize);
  CredFree(credential);
  EXPECT_EQ(stored, *utf8_to_utf16le(token));
  // The token has 14 + 30 = 44 ASCII characters, so 88 bytes are expected; a stored closing zero
  // would make it 90.
  EXPECT_EQ(stored.size(), token.size() * 2);
}

// What velmo_session_get makes of a secret another program left under the target.
TEST_F(CredentialManagerStore, SecretsWrittenElsewhereAreDecodedOrRefused) {
  const std::u16string forty(40, u'a');
  struct Case {
    const char* what;
    std::vector<std::uint8_t> secret;
    // A JSON null is a value here: the command resolves with null, as it does when nothing is
    // saved. Only an empty optional stands for a rejection.
    std::optional<nlohmann::json> resolves;  // nothing: the read is refused
  };
  // 40 characters give 80 bytes, and the extra one makes 81, which cannot be split into 16-bit
  // units.
  std::vector<std::uint8_t> odd = utf16le(forty);
  odd.push_back('x');
  // The 300 characters are well-formed UTF-16, so they are expected to give null, while the three
  // malformed secrets must be rejected.
  const Case cases[] = {
      {"surrogate pair", utf16le(forty + u"\U0001F600"), std::string(40, 'a') + "\xF0\x9F\x98\x80"},
      {"a space inside", utf16le(u"with space " + forty), "with space " + std::string(40, 'a')},
      {"300 characters", utf16le(std::u16string(300, u'z')), nlohmann::json(nullptr)},
      {"odd byte count", odd, std::nullopt},
      {"unpaired high surrogate", utf16le(forty + u'\xD83D'), std::nullopt},
      {"unpaired low surrogate", utf16le(u'\xDE00' + forty), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each write replaces the secret of the case before, so no clearing is needed between cases.
    plant(c.secret);
    const CallProbe got = run("velmo_session_get");
    if (!c.resolves) {
      EXPECT_EQ(got.rejection(), "Unable to read the saved Velmo sign-in");
    } else {
      ASSERT_TRUE(got.resolved()) << got.rejection();
      EXPECT_EQ(got.payload(), *c.resolves);
    }
    // Read directly from Windows, after refused secrets as well as accepted ones.
    PCREDENTIALW kept = nullptr;
    EXPECT_TRUE(CredReadW(target, CRED_TYPE_GENERIC, 0, &kept)) << "reading never removes the credential";
    if (kept) CredFree(kept);
  }
}

}  // namespace
}  // namespace velmo::host
