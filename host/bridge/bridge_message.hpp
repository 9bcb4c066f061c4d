// The page-to-host wire format. The injected page script posts one JSON text per call,
// {"cmd": <name>, "args": <object>}, and gets back one JSON text,
// {"ok": true, "value": <value>} or {"ok": false, "error": <error value>}.
// The message is outside input: its size and nesting are bounded before it is parsed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/page_call.hpp"
#include "core/result.hpp"

namespace velmo::host {

inline constexpr std::size_t max_bridge_message_bytes = 1 << 20;
inline constexpr std::size_t max_bridge_message_depth = 64;

struct BridgeMessage {
  std::string command;
  nlohmann::json args;  // always an object; {} when the page sent none
};

Result<BridgeMessage> parse_bridge_message(std::string_view text);

// Invalid UTF-8 in a text the host sends is replaced, never an error.
std::string encode_bridge_reply(const Reply& reply);

}  // namespace velmo::host
