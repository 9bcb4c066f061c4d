// Fuzzes the page-to-host message parser: whatever the page posts, parsing ends in a
// message with a command name and an object of arguments, or in an error text, and
// the reply that echoes the name is always valid JSON.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/bridge_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = velmo::host::parse_bridge_message(text);
  if (!parsed.ok()) {
    if (parsed.error().empty()) std::abort();
    return 0;
  }
  if (parsed.value().command.empty() || !parsed.value().args.is_object()) std::abort();
  const std::string reply = velmo::host::encode_bridge_reply({false, "Command " + parsed.value().command + " not found"});
  if (nlohmann::json::parse(reply, nullptr, false).is_discarded()) std::abort();
  return 0;
}
