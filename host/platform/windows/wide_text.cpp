// Conversions through MultiByteToWideChar and WideCharToMultiByte.
#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace velmo::host {

std::optional<std::wstring> to_wide(std::string_view utf8) {
  // MultiByteToWideChar fails on a length of 0, which would make empty text look like invalid
  // UTF-8.
  if (utf8.empty()) return std::wstring();
  // The first call only measures and the second fills. With an explicit length no terminating zero
  // is counted, so `size` is exactly the length of the result.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  // A failed measurement gives an empty string, not an error.
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  }
  return text;
}

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `buffer`, hence the cast
  // of its address, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1
  // alone, as no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length && buffer ? to_utf8(std::wstring_view(buffer, length)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A code the system has no text for still gives a usable message, its decimal number after
  // "system error".
  return text.empty() ? "system error " + std::to_string(code) : text;
}

}  // namespace velmo::host
