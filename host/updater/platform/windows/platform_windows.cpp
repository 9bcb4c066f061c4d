// Windows side of the updater's platform needs: a folder under the user's temporary
// folder that only the current user may change, CreateProcessW, and the command line as
// CommandLineToArgvW splits it.
#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <random>

#include "platform/windows/wide_text.hpp"
#include "updater/platform.hpp"

namespace velmo::updater {

using host::fail;

namespace {

// Full access for the current user, inherited by everything inside, nothing from the
// parent folder. Administrators and SYSTEM may read and run what is inside: a standard
// user who elevates the installer with an administrator's credentials runs it as that
// administrator, who must be able to read its own file. Nobody else gets in.
std::optional<std::wstring> private_folder_descriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  wchar_t* sid_text = nullptr;
  const bool ok = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
                  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid_text);
  CloseHandle(token);
  if (!ok) return std::nullopt;
  std::wstring descriptor =
      L"D:P(A;OICI;FA;;;" + std::wstring(sid_text) + L")(A;OICI;FRFX;;;BA)(A;OICI;FRFX;;;SY)";
  LocalFree(sid_text);
  return descriptor;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it is
// empty or holds a space, tab, line break or quote; backslashes are doubled where they
// precede a quote, the closing one included.
void append_quoted(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A process inside a job that kills its processes when it closes (as some launchers and
// terminals run programs) would take the installer down as it ends; where the job lets
// children leave it, the installer does.
DWORD leave_job_flag() {
  BOOL in_job = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job) return 0;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr)) {
    return 0;
  }
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  const bool killed_on_close = flags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  const bool may_leave = flags & JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  return killed_on_close && may_leave ? CREATE_BREAKAWAY_FROM_JOB : 0;
}

// The shell may hand the start to extensions that need COM on the calling thread, and
// the installer runs on a worker thread of ours.
BOOL shell_execute(SHELLEXECUTEINFOW& shell) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const BOOL started = ShellExecuteExW(&shell);
  const DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  SetLastError(error);
  return started;
}

}  // namespace

// ERROR_ELEVATION_REQUIRED: the setup program's manifest asks for an administrator.
constexpr DWORD elevation_required = 740;

const char* const downloaded_package_name = "package.exe";
const char* const unpacked_setup_name = "setup.exe";

host::Result<std::filesystem::path> make_private_directory() {
  const auto descriptor_text = private_folder_descriptor();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!descriptor_text || !ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text->c_str(),
                                                                                SDDL_REVISION_1, &descriptor, nullptr)) {
    return fail("no folder for the update could be created");
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  std::random_device random;
  std::optional<std::filesystem::path> made;
  for (int attempt = 0; !error && attempt < 100 && !made; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"velmo-update-%08x", static_cast<unsigned>(random()));
    const std::filesystem::path candidate = base / name;
    if (CreateDirectoryW(candidate.c_str(), &attributes)) made = candidate;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  LocalFree(descriptor);
  if (!made) return fail("no folder for the update could be created");
  return *made;
}

host::Status launch_installer(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring parameters;
  for (const std::string& argument : arguments) {
    auto wide = host::to_wide(argument);
    if (!wide) return fail("the installer could not be started: an argument is not valid text");
    if (!parameters.empty()) parameters += L' ';
    append_quoted(parameters, *wide);
  }
  std::wstring line;
  append_quoted(line, program.native());
  if (!parameters.empty()) line += L' ' + parameters;
  // The installer runs on its own: no handle of this process is inherited, and it
  // carries on after we exit.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // An outer job may refuse what the inner one allows; the installer then starts inside.
  BOOL started = FALSE;
  for (const DWORD leave_job : {leave_job_flag(), DWORD{0}}) {
    started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                             CREATE_NEW_PROCESS_GROUP | leave_job, nullptr, nullptr, &startup, &process);
    if (started || !leave_job || GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }
  const DWORD error = GetLastError();
  if (error != elevation_required) {
    return fail("the installer could not be started: " + host::system_error_text(error));
  }
  // A per-machine installer: the shell asks for elevation and starts it with the same
  // arguments.
  SHELLEXECUTEINFOW shell{};
  shell.cbSize = sizeof shell;
  shell.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  shell.lpFile = program.c_str();
  shell.lpParameters = parameters.c_str();
  shell.nShow = SW_SHOWNORMAL;
  if (!shell_execute(shell)) {
    return fail("the installer could not be started: " + host::system_error_text(GetLastError()));
  }
  return {};
}

std::vector<std::string> current_program_arguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; argv && i < count; ++i) arguments.push_back(host::to_utf8(argv[i]));  // [0]: the program
  if (argv) LocalFree(argv);
  return arguments;
}

}  // namespace velmo::updater
