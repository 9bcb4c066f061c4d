// The saved secret's encoding: the token's text as UTF-16LE code units with no
// terminating zero, so a credential written by another program for the same entry
// reads back the same way. Decoding refuses anything that is not valid UTF-16.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::host {

// Nothing when `utf8` is not valid UTF-8.
std::optional<std::vector<std::uint8_t>> utf8_to_utf16le(std::string_view utf8);

// Nothing for an odd byte count or an unpaired surrogate.
std::optional<std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace velmo::host
