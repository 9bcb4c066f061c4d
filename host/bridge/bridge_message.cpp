// Parsing page messages and encoding replies.
#include "bridge/bridge_message.hpp"

namespace velmo::host {
namespace {

// Deepest array/object nesting outside strings; stops counting past `limit`.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  // Depth counts the brackets open at this point and deepest the most open at once: [{"a":[]}]
  // goes 1, 2, 3 and gives 3.
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so \" does not end the string, while in "\\"
      // the second backslash is used up and the quote that follows does close it.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // With a limit of 64 the scan ends at the 65th open bracket and returns 65, which is enough
      // for the caller to refuse the text.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 is ignored, since the unsigned count would wrap round.
      // Bracket kinds are not matched here; the parser rejects a mismatch.
      --depth;
    }
  }
  return deepest;
}

Failure malformed(std::string_view why) { return fail("Malformed bridge message: " + std::string(why)); }

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  if (text.size() > max_bridge_message_bytes) return malformed("too large");
  if (nesting_depth(text, max_bridge_message_depth) > max_bridge_message_depth) return malformed("nested too deeply");
  // With exceptions off, a syntax error yields a discarded value, which has to be tested before
  // anything else is read from it.
  nlohmann::json message = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return malformed("not JSON");
  if (!message.is_object()) return malformed("not an object");
  const auto cmd = message.find("cmd");
  // The order matters: the string reference may only be taken once the value is known to exist and
  // to be a string.
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return malformed("no command name");
  }
  // Arguments start as an empty object, which stays when the key is absent. An explicit null is
  // present but not an object, so it is refused.
  BridgeMessage parsed{cmd->get<std::string>(), nlohmann::json::object()};
  if (const auto args = message.find("args"); args != message.end()) {
    if (!args->is_object()) return malformed("arguments must be an object");
    parsed.args = std::move(*args);
  }
  return parsed;
}

std::string encode_bridge_reply(const Reply& reply) {
  nlohmann::json envelope = {{"ok", reply.ok}, {reply.ok ? "value" : "error", reply.payload}};
  // Without the replace handler, dump would throw on invalid UTF-8. The -1 keeps the reply on one
  // line.
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmo::host
