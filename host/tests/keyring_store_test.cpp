// The libsecret credential store against a real Secret Service (run-keyring-tests.sh
// starts one): the session commands end to end, and the secret's bytes as stored.
#include <gtest/gtest.h>

#include "call_probe.hpp"
#include "session/secret_text.hpp"
#include "session/session_commands.hpp"

namespace velmo::host {
namespace {

using testing::CallProbe;

// Sends the session commands through the platform credential store and compares what the page
// would be told with what the store holds. Tests save and read through the commands, and open the
// entry directly when they need to inspect or plant raw bytes. The fixture clears the entry first,
// so its tests need a running Secret Service, while the last test needs the service to be absent.
CallProbe run(std::string name, nlohmann::json args = nlohmann::json::object()) {
  CallProbe probe(std::move(name), std::move(args));
  EXPECT_TRUE(handle_session_command(probe.call));
  return probe;
}

// ASSERT macros cannot be used in a function that returns a value, so a failed open yields null
// and callers assert on the pointer before using it.
std::unique_ptr<CredentialEntry> session_entry() {
  auto entry = open_session_entry(platform_credential_store());
  EXPECT_TRUE(entry.ok());
  return entry.ok() ? std::move(entry).value() : nullptr;
}

class KeyringStore : public ::testing::Test {
 protected:
  // The store outlives a single test, so a token left by an earlier one is removed here. A failed
  // clear skips the test body.
  void SetUp() override { ASSERT_TRUE(run("velmo_session_clear").resolved()); }
};

TEST_F(KeyringStore, SaveGetClearRoundTrip) {
  EXPECT_EQ(run("velmo_session_get").payload(), nullptr);
  const std::string first(40, 'f');
  // 8 + 248 = 256 characters, the longest accepted token; the first one, at 40, is the shortest.
  const std::string second = "second_-" + std::string(248, '2');
  ASSERT_TRUE(run("velmo_session_save", {{"token", first}}).resolved());
  ASSERT_TRUE(run("velmo_session_save", {{"token", second}}).resolved());
  EXPECT_EQ(run("velmo_session_get").payload(), second);

  EXPECT_TRUE(run("velmo_session_clear").resolved());
  EXPECT_EQ(run("velmo_session_get").payload(), nullptr);
  EXPECT_TRUE(run("velmo_session_clear").resolved()) << "clearing nothing still resolves";
}

TEST_F(KeyringStore, TheSecretIsKeptAsUtf16LittleEndianBytes) {
  const std::string token = "Keyring_Token-" + std::string(30, 'k');
  ASSERT_TRUE(run("velmo_session_save", {{"token", token}}).resolved());
  auto entry = session_entry();
  ASSERT_TRUE(entry);
  const StoreRead read = entry->read();
  ASSERT_EQ(read.status, StoreStatus::ok);
  EXPECT_EQ(read.bytes, *utf8_to_utf16le(token));
}

TEST_F(KeyringStore, RefusedTokenLeavesTheSavedOneInPlace) {
  const std::string kept(64, 'K');
  ASSERT_TRUE(run("velmo_session_save", {{"token", kept}}).resolved());
  // 63 letters plus "=" is still 64 bytes, so the refusal comes from the character and not from
  // the length.
  EXPECT_EQ(run("velmo_session_save", {{"token", kept.substr(0, 63) + "="}}).rejection(), "Invalid Velmo session token");
  EXPECT_EQ(run("velmo_session_get").payload(), kept);
}

TEST_F(KeyringStore, SecretsPlantedByAnotherProgram) {
  auto entry = session_entry();
  ASSERT_TRUE(entry);

  ASSERT_EQ(entry->write(*utf8_to_utf16le(std::string(300, 'p'))), StoreStatus::ok);
  EXPECT_EQ(run("velmo_session_get").payload(), nullptr);
  EXPECT_EQ(entry->read().status, StoreStatus::ok) << "an oversize secret stays in place";

  // 30 + 1 + 19 = 50 characters: save would refuse the space, but get checks only the length.
  const std::string with_space = std::string(30, 's') + " " + std::string(19, 's');
  ASSERT_EQ(entry->write(*utf8_to_utf16le(with_space)), StoreStatus::ok);
  EXPECT_EQ(run("velmo_session_get").payload(), with_space);

  auto odd = *utf8_to_utf16le(std::string(45, 'o'));
  // 45 characters make 90 bytes; the extra one makes 91, which cannot be split into two-byte
  // units.
  odd.push_back('o');
  ASSERT_EQ(entry->write(odd), StoreStatus::ok);
  EXPECT_EQ(run("velmo_session_get").rejection(), "Unable to read the saved Velmo sign-in");
}

// Uses no fixture, because the clear in KeyringStore's SetUp would fail without a service.
TEST(NoSecretService, EveryCommandSaysTheStoreIsUnavailable) {
  for (auto probe : {run("velmo_session_save", {{"token", std::string(40, 'a')}}), run("velmo_session_get"),
                     run("velmo_session_clear")}) {
    EXPECT_EQ(probe.rejection(), "Windows Credential Manager is unavailable");
  }
}

}  // namespace
}  // namespace velmo::host
