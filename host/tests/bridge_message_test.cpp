// The page-to-host wire format, including hostile messages.
#include "bridge/bridge_message.hpp"

#include <gtest/gtest.h>

namespace velmo::host {
namespace {

std::string nested(std::size_t depth) {
  // The message object and args add two levels around the brackets, so nested(3) is five levels
  // deep.
  return R"({"cmd":"x","args":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST(BridgeMessage, ReadsCommandAndArguments) {
  auto parsed = parse_bridge_message(R"({"cmd":"velmo_session_save","args":{"token":"abc","n":1}})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().command, "velmo_session_save");
  EXPECT_EQ(parsed.value().args, (nlohmann::json{{"token", "abc"}, {"n", 1}}));

  // A message without args reads as an empty object, while an explicit null is refused in the
  // cases below.
  auto bare = parse_bridge_message(R"({"cmd":"plugin:window|title"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare.value().args, nlohmann::json::object());
}

TEST(BridgeMessage, RefusesHostileMessages) {
  struct Case {
    const char* label;
    std::string text;
  };
  // The NUL case passes its length, 12, because a plain C string would end at the NUL and become
  // one more truncated message. In the UTF-8 case 0xC3 needs a continuation byte and 0x28 is not
  // one. The oversize padding alone fills the byte limit, so the JSON around it takes the text
  // past it.
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "cmd=velmo_session_get"},
      {"truncated", R"({"cmd":"velmo_session_get")"},
      {"array", R"(["velmo_session_get"])"},
      {"string", R"("velmo_session_get")"},
      {"no cmd", R"({"args":{}})"},
      {"numeric cmd", R"({"cmd":7})"},
      {"empty cmd", R"({"cmd":""})"},
      {"args array", R"({"cmd":"x","args":[1]})"},
      {"args string", R"({"cmd":"x","args":"token"})"},
      {"args null", R"({"cmd":"x","args":null})"},
      {"invalid UTF-8 in a string", "{\"cmd\":\"x\",\"args\":{\"token\":\"\xC3\x28\"}}"},
      {"raw NUL byte", std::string("{\"cmd\":\"x\0\"}", 12)},
      {"trailing garbage", R"({"cmd":"x"} {"cmd":"y"})"},
      {"nested too deeply", nested(max_bridge_message_depth)},
      {"oversize", R"({"cmd":"x","args":{"pad":")" + std::string(max_bridge_message_bytes, 'p') + "\"}}"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_bridge_message(c.text);
    EXPECT_FALSE(parsed.ok()) << c.label;
    if (!parsed.ok()) {
      // rfind from position 0 matches only at the start, so the prefix is fixed and the detail
      // after it is left free.
      EXPECT_EQ(parsed.error().rfind("Malformed bridge message: ", 0), 0u) << parsed.error();
    }
  }
}

TEST(BridgeMessage, DepthLimitCountsOnlyStructureOutsideStrings) {
  // With the two outer levels this sits exactly on the limit, which must still pass.
  EXPECT_TRUE(parse_bridge_message(nested(max_bridge_message_depth - 2)).ok());
  // The escaped quote near the end must not count as the end of the string, or the bracket after
  // it would be taken for structure.
  const std::string brackets_in_text = R"({"cmd":"x","args":{"t":")" + std::string(500, '[') + R"(\"["}})";
  EXPECT_TRUE(parse_bridge_message(brackets_in_text).ok());
}

TEST(BridgeMessage, RepliesAreOneJsonEnvelope) {
  using Json = nlohmann::json;
  EXPECT_EQ(Json::parse(encode_bridge_reply({true, nullptr})), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(Json::parse(encode_bridge_reply({true, "tok"})), (Json{{"ok", true}, {"value", "tok"}}));
  EXPECT_EQ(Json::parse(encode_bridge_reply({false, "Invalid Velmo session token"})),
            (Json{{"ok", false}, {"error", "Invalid Velmo session token"}}));
  // A name echoed back with invalid UTF-8 is repaired, not an exception.
  EXPECT_EQ(Json::parse(encode_bridge_reply({false, "Command \xFF not found"}))["error"], "Command \xEF\xBF\xBD not found");
}

}  // namespace
}  // namespace velmo::host
