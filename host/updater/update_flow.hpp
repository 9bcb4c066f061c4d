// The updater's three steps as blocking functions: check for a newer release,
// download and verify its installer, and install it. Callers run them off the
// main thread (see thread_pool.hpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "updater/https_client.hpp"
#include "updater/release_description.hpp"
#include "updater/release_version.hpp"
#include "updater/settings.hpp"

namespace velmo::updater {

// Installers larger than this are refused: it bounds disk use and the memory a
// legacy signature check needs.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 30;

// What the updater knows about the program it updates.
struct RunningProgram {
  SemVer version;
  std::vector<std::string> arguments;  // handed to the program the installer restarts
  Transport transport;
  std::function<void(int)> exit_process;  // ends the program after the installer started
};

struct AvailableUpdate {
  ReleaseDescription release;
  InstallerAsset installer;
};

struct DownloadedUpdate {
  std::filesystem::path directory;  // private to this update; removed by discard_download
  std::filesystem::path package;    // the verified file as downloaded
};

// Null when the backend answers 204 or offers nothing newer than the running version.
// Cancelling ends it with a failure.
host::Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings,
                                                              const RunningProgram& program,
                                                              std::chrono::milliseconds timeout,
                                                              Cancellation& cancellation);

// Downloads into a new private folder and verifies the signature (and the signed
// version when the settings ask for it). On failure nothing is left on disk.
host::Result<DownloadedUpdate> download_update(const AvailableUpdate& update, const UpdaterSettings& settings,
                                               const RunningProgram& program, std::chrono::milliseconds stall_limit,
                                               const DownloadListener& on_event, Cancellation& cancellation);

// Verifies again, unpacks a ZIP, starts the installer and calls `exit_process(0)`.
// Returns only when the installer could not be started, or when the exit is a
// test's stand-in.
host::Status install_update(const AvailableUpdate& update, const DownloadedUpdate& downloaded,
                            const UpdaterSettings& settings, const RunningProgram& program, bool restart_after_install);

void discard_download(const DownloadedUpdate& downloaded);

// The setup program's command line: install mode, "/UPDATE", and for a restart
// "/R" then "/ARGS" followed by the program's own arguments.
std::vector<std::string> installer_arguments(InstallMode mode, bool restart_after_install,
                                             const std::vector<std::string>& program_arguments);

// Fills the endpoint placeholders {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}}, also when percent-encoded.
std::string expand_endpoint(std::string_view endpoint, const SemVer& running);

}  // namespace velmo::updater
