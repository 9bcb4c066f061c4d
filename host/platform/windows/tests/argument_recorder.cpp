// Stands in for a setup program: writes the arguments it received (each ended by a zero
// byte) to the file named by VELMO_TEST_RECORD, then sets the event named by
// VELMO_TEST_RECORDED_EVENT.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "updater/platform.hpp"

int main() {
  const wchar_t* record = _wgetenv(L"VELMO_TEST_RECORD");
  const wchar_t* event_name = _wgetenv(L"VELMO_TEST_RECORDED_EVENT");
  if (!record || !event_name) return 2;
  FILE* out = _wfopen(record, L"wb");
  if (!out) return 3;
  for (const std::string& argument : velmo::updater::current_program_arguments()) {
    std::fwrite(argument.data(), 1, argument.size(), out);
    std::fputc('\0', out);
  }
  std::fclose(out);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name);
  if (!event) return 4;
  SetEvent(event);
  CloseHandle(event);
  return 0;
}
