// The session-token commands against the in-memory credential store.
#include "session/session_commands.hpp"

#include <gtest/gtest.h>

#include "call_probe.hpp"
#include "session/memory_credential_store.hpp"
#include "session/secret_text.hpp"

namespace velmo::host {
namespace {

using testing::CallProbe;
using Json = nlohmann::json;

// Runs the session commands against an in-memory store, where a test can plant a secret, inspect
// the stored bytes or switch on a fault. Each command goes through the fixture's run, which
// records whether the name was recognised and returns the probe holding the answer. Tests look at
// both sides: the answer given to the caller and the contents of the store under this one key. The
// SecretText tests at the end check the UTF-8 and UTF-16 conversion by itself.
const std::pair<std::string, std::string> session_key{"Velmo.Desktop", "current-session"};

// The conversion returns an empty optional for malformed UTF-8, so this may only be given valid
// text.
std::vector<std::uint8_t> utf16(std::string_view text) { return *utf8_to_utf16le(text); }

class SessionCommands : public ::testing::Test {
 protected:
  MemoryCredentialStore store;

  // Overwrites handled on every call, so a test must check that flag before it runs another
  // command, including the get inside saved_token.
  CallProbe run(std::string name, Json args = Json::object()) {
    CallProbe probe(std::move(name), std::move(args));
    handled = answer_session_command(probe.call, store);
    return probe;
  }
  CallProbe save(const Json& token) { return run("velmo_session_save", {{"token", token}}); }
  // Reads through the get command instead of looking into the store. A rejection is recorded as a
  // test failure and returns a marker, which contains characters no valid token has and so cannot
  // match an expected one.
  Json saved_token() {
    auto probe = run("velmo_session_get");
    EXPECT_TRUE(probe.resolved()) << probe.rejection();
    return probe.resolved() ? probe.payload() : Json("<rejected>");
  }

  bool handled = false;
};

// One row of the token rule: the label names the row in failure output, and accepted selects which
// set of expectations applies.
struct TokenCase {
  const char* label;
  std::string token;
  bool accepted;
};

TEST_F(SessionCommands, SaveAppliesTheTokenRuleAndKeepsTheEarlierTokenOnRefusal) {
  const std::string earlier(48, 'e');
  // 64 characters from the accepted set. The row after it swaps only the last one for "=", so
  // length cannot be the reason for that refusal.
  const std::string base64ish = std::string(63, 'A') + "9";
  // Lengths count bytes, from 40 to 256 inclusive. The two non-ASCII rows have 39 + 2 = 41 and 38
  // + 2 = 40 bytes, both within range, so they are refused for their bytes. The rows with a space,
  // dot, NUL or newline are within range too.
  const TokenCase cases[] = {
      {"39 bytes", std::string(39, 'a'), false},
      {"40 bytes", std::string(40, 'a'), true},
      {"256 bytes", std::string(256, 'Z'), true},
      {"257 bytes", std::string(257, 'Z'), false},
      {"64 letters and digits", base64ish, true},
      {"same with '=' at the end", base64ish.substr(0, 63) + "=", false},
      {"every accepted byte kind", "azAZ09-_" + std::string(32, 'x'), true},
      {"one non-ASCII letter, 40 characters", std::string(39, 'a') + "\xC3\xA9", false},
      {"one non-ASCII letter, 40 bytes", std::string(38, 'a') + "\xC3\xA9", false},
      {"a space", std::string(20, 'a') + " " + std::string(20, 'a'), false},
      {"a dot", std::string(20, 'a') + "." + std::string(20, 'a'), false},
      {"a plus and a slash", std::string(20, 'a') + "+/" + std::string(20, 'a'), false},
      {"a NUL byte", std::string(20, 'a') + std::string(1, '\0') + std::string(20, 'a'), false},
      {"a trailing newline", std::string(40, 'a') + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Planted again for each row, since an accepted row replaces it and the next refusal must find
    // the earlier token intact.
    store.secrets[session_key] = utf16(earlier);
    auto probe = save(c.token);
    // Has to come before saved_token, whose own get command sets the flag again.
    ASSERT_TRUE(handled);
    if (c.accepted) {
      EXPECT_TRUE(probe.resolved()) << probe.rejection();
      EXPECT_EQ(probe.payload(), nullptr);
      EXPECT_EQ(saved_token(), c.token);
    } else {
      EXPECT_EQ(probe.rejection(), "Invalid Velmo session token");
      EXPECT_EQ(saved_token(), earlier);
    }
  }
}

TEST_F(SessionCommands, SavedSecretIsTheTokenAsUtf16LittleEndianUnderTheSessionEntry) {
  // 4 + 40 = 44 ASCII characters, so 88 stored bytes.
  const std::string token = "Ab-_" + std::string(40, '7');
  ASSERT_TRUE(save(token).resolved());
  ASSERT_EQ(store.secrets.size(), 1u);
  const auto& bytes = store.secrets.at(session_key);
  ASSERT_EQ(bytes.size(), token.size() * 2);
  EXPECT_EQ(bytes[0], 'A');
  // Low byte first: 'A' is stored as 0x41, 0x00.
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 'b');
  EXPECT_EQ(bytes.back(), 0);  // no terminating zero unit: the last unit is '7', 0
  EXPECT_EQ(bytes[bytes.size() - 2], '7');
}

TEST_F(SessionCommands, SavingTwiceKeepsOnlyTheSecondToken) {
  ASSERT_TRUE(save(std::string(40, 'a')).resolved());
  // One character longer than the first token, so the two differ in both length and content.
  ASSERT_TRUE(save(std::string(41, 'b')).resolved());
  EXPECT_EQ(saved_token(), std::string(41, 'b'));
  EXPECT_EQ(store.secrets.size(), 1u);
}

TEST_F(SessionCommands, GetAndClearWithNothingSavedResolveWithNull) {
  EXPECT_EQ(saved_token(), nullptr);
  // Nothing is stored in either round, so clear has to treat a missing entry as success.
  for (int round = 0; round < 2; ++round) {
    auto probe = run("velmo_session_clear");
    EXPECT_TRUE(probe.resolved()) << "round " << round << ": " << probe.rejection();
    EXPECT_EQ(probe.payload(), nullptr);
  }
  EXPECT_EQ(saved_token(), nullptr);
}

TEST_F(SessionCommands, ClearRemovesTheSavedToken) {
  ASSERT_TRUE(save(std::string(50, 'c')).resolved());
  EXPECT_TRUE(run("velmo_session_clear").resolved());
  EXPECT_TRUE(store.secrets.empty());
  EXPECT_EQ(saved_token(), nullptr);
}

TEST_F(SessionCommands, GetChecksOnlyTheLengthOfASecretAnotherProgramWrote) {
  // 300 characters exceed the limit of 256. Get answers null, as if nothing were saved, and does
  // not reject or delete the secret.
  store.secrets[session_key] = utf16(std::string(300, 'x'));
  EXPECT_EQ(saved_token(), nullptr);
  EXPECT_EQ(store.secrets.count(session_key), 1u) << "an oversize secret stays in place";

  // One below the minimum of 40, which get also treats as nothing saved.
  store.secrets[session_key] = utf16(std::string(39, 'x'));
  EXPECT_EQ(saved_token(), nullptr);

  // 25 + 1 + 24 = 50 characters: the length is fine, and get returns the space that save would
  // have refused.
  const std::string with_space = std::string(25, 'x') + " " + std::string(24, 'y');
  store.secrets[session_key] = utf16(with_space);
  EXPECT_EQ(saved_token(), with_space);
}

TEST_F(SessionCommands, GetRejectsASecretThatIsNotUtf16) {
  // The first secret has 101 bytes. In the second, bytes 10 and 11 form unit 5, which becomes
  // 0xD800 followed by an ordinary 'x' instead of a low surrogate.
  const std::vector<std::vector<std::uint8_t>> secrets = {
      [] { auto b = utf16(std::string(50, 'x')); b.push_back('x'); return b; }(),  // odd length
      [] { auto b = utf16(std::string(50, 'x')); b[10] = 0x00; b[11] = 0xD8; return b; }(),  // lone high surrogate
  };
  for (const auto& secret : secrets) {
    store.secrets[session_key] = secret;
    auto probe = run("velmo_session_get");
    EXPECT_EQ(probe.rejection(), "Unable to read the saved Velmo sign-in");
  }
}

TEST_F(SessionCommands, OtherNamesAreLeftUnansweredForTheBridge) {
  // Names must match exactly: changes of case, a space at either end, an extra letter and a
  // shortened name all fall through.
  for (const char* name : {"velmo_session_Get", "VELMO_SESSION_SAVE", "velmo_session_get ", " velmo_session_get",
                           "velmo_session_clears", "velmo_session", "", "plugin:window|title"}) {
    SCOPED_TRACE(name);
    // The token is valid, so a name wrongly taken for save would leave a secret behind and fail
    // the final check on the store.
    auto probe = run(name, {{"token", std::string(40, 'a')}});
    EXPECT_FALSE(handled);
    EXPECT_FALSE(probe.answered());
  }
  EXPECT_TRUE(store.secrets.empty());
}

TEST_F(SessionCommands, SaveWithoutAStringTokenGetsTheArgumentErrorAndStoresNothing) {
  // Covers a missing token, values that are not strings, a key in the wrong case and an array
  // around an otherwise valid token.
  const Json argument_sets[] = {Json::object(), {{"token", 12345}}, {{"token", nullptr}}, {{"Token", "x"}},
                                {{"token", Json::array({std::string(40, 'a')})}}};
  for (const auto& args : argument_sets) {
    SCOPED_TRACE(args.dump());
    auto probe = run("velmo_session_save", args);
    EXPECT_TRUE(handled);
    const std::string text = probe.rejection();
    // Only the command and argument names are required, which leaves the rest of the message free
    // to change.
    EXPECT_NE(text.find("velmo_session_save"), std::string::npos) << text;
    EXPECT_NE(text.find("token"), std::string::npos) << text;
  }
  EXPECT_TRUE(store.secrets.empty());
}

TEST_F(SessionCommands, GetAndClearIgnoreTheirArguments) {
  ASSERT_TRUE(save(std::string(40, 'q')).resolved());
  // A numeric token would be an argument error for save; get must not look at it.
  EXPECT_EQ(run("velmo_session_get", {{"token", 5}, {"x", "y"}}).payload(), std::string(40, 'q'));
  EXPECT_TRUE(run("velmo_session_clear", {{"token", std::string(40, 'z')}}).resolved());
  EXPECT_TRUE(store.secrets.empty());
}

TEST_F(SessionCommands, AnUnavailableStoreRejectsEveryCommand) {
  store.faults.refuse_open = true;
  // The token given to save is valid, so its rejection can only come from the store.
  for (auto probe : {save(std::string(40, 'a')), run("velmo_session_get"), run("velmo_session_clear")}) {
    EXPECT_EQ(probe.rejection(), "Windows Credential Manager is unavailable");
  }
}

TEST_F(SessionCommands, StoreFailuresGetEachCommandsOwnText) {
  // Planted directly, before the faults are switched on, so that there is a secret for the failing
  // commands to leave alone.
  store.secrets[session_key] = utf16(std::string(44, 'k'));
  store.faults = {.fail_write = true, .fail_read = true, .fail_remove = true};
  EXPECT_EQ(save(std::string(40, 'n')).rejection(), "Windows could not save the Velmo sign-in");
  EXPECT_EQ(run("velmo_session_get").rejection(), "Unable to read the saved Velmo sign-in");
  EXPECT_EQ(run("velmo_session_clear").rejection(), "Unable to clear the saved Velmo sign-in");
  // With the faults off again, the original 44 characters show that neither the failed write nor
  // the failed remove changed the entry.
  store.faults = {};
  EXPECT_EQ(saved_token(), std::string(44, 'k'));
}

TEST(SecretText, RoundTripsThroughUtf16IncludingSurrogatePairs) {
  // The non-ASCII samples need two, three and four UTF-8 bytes for one character, so each sequence
  // length is converted both ways.
  for (std::string text : {std::string(), std::string("token-123_ABC"), std::string("caf\xC3\xA9"),
                           std::string("\xE2\x82\xAC 1"), std::string("\xF0\x9F\x98\x80 smile")}) {
    const auto units = utf8_to_utf16le(text);
    ASSERT_TRUE(units.has_value()) << text;
    EXPECT_EQ(utf16le_to_utf8(*units), text);
  }
  // Four UTF-8 bytes become two UTF-16 units of two bytes each.
  EXPECT_EQ(utf8_to_utf16le("\xF0\x9F\x98\x80")->size(), 4u);  // one surrogate pair
}

TEST(SecretText, RefusesMalformedInput) {
  // Covers a cut-off sequence, a stray continuation byte, an overlong form, an encoded surrogate,
  // a value above U+10FFFF and a byte that UTF-8 never uses.
  for (std::string bad : {std::string("\xC3"), std::string("\x80"), std::string("\xC0\xAF"),
                          std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"), std::string("\xFF")}) {
    EXPECT_FALSE(utf8_to_utf16le(bad).has_value());
  }
  // An odd length, a low surrogate with no high one before it, a high surrogate at the end, and
  // one followed by 'A'.
  const std::vector<std::vector<std::uint8_t>> bad_units = {
      {0x41}, {0x00, 0xDC, 0x41, 0x00}, {0x3D, 0xD8}, {0x3D, 0xD8, 0x41, 0x00}};
  for (const auto& units : bad_units) EXPECT_FALSE(utf16le_to_utf8(units).has_value());
}

}  // namespace
}  // namespace velmo::host
