// UTF-8 and the UTF-16 of the Windows API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::host {

// Nothing when `utf8` is not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The system's text for an error code of GetLastError.
std::string system_error_text(unsigned long code);

}  // namespace velmo::host
