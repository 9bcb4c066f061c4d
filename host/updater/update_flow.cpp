// Check, download and install, built from the parsers, the HTTPS client and the
// platform functions.
#include "updater/update_flow.hpp"

#include "updater/minisign.hpp"
#include "updater/platform.hpp"
#include "updater/zip_archive.hpp"

namespace velmo::updater {
namespace {

using host::fail;

// The search resumes behind the inserted text, so a value that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty, since an empty string matches at
// every position; the callers pass whole placeholders.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Asks one endpoint and keeps three outcomes apart: a failure, an empty optional for "nothing to
// install", and an update. check_for_update relies on this, because only a failure makes it try
// the next endpoint.
host::Result<std::optional<AvailableUpdate>> check_endpoint(const std::string& endpoint, const RunningProgram& program,
                                                            std::chrono::milliseconds timeout,
                                                            Cancellation& cancellation) {
  auto response = fetch_text(expand_endpoint(endpoint, program.version), timeout, kMaxReleaseDescriptionBytes,
                             program.transport, cancellation);
  if (!response) return fail(response.error());
  long status = response.value().status;
  // Must come before the range check: 204 is also a 2xx status, but it has no body for the parser
  // to read.
  if (status == 204) return std::optional<AvailableUpdate>();
  if (status < 200 || status >= 300) return fail("the update server answered with status " + std::to_string(status));

  auto release = parse_release_description(response.value().body);
  if (!release) return fail(release.error());
  // Compared before the installer is looked up, so a release that is not newer counts as "no
  // update" even if it offers no installer for this build.
  if (!is_newer(release.value().version, program.version)) return std::optional<AvailableUpdate>();
  auto installer = installer_for_this_build(release.value());
  if (!installer) return fail(installer.error());
  return std::optional<AvailableUpdate>(AvailableUpdate{std::move(release).value(), std::move(installer).value()});
}

// Shared by download_update and install_update, so both apply the same rules. The first failing
// check decides the error.
host::Status verify_installer(const AvailableUpdate& update, const UpdaterSettings& settings,
                              const std::filesystem::path& file) {
  auto signature = parse_signature(update.installer.signature);
  if (!signature) return fail(signature.error());
  if (auto verified = verify_file(settings.public_key, signature.value(), file); !verified) return verified;
  // The version compared is the one the release description announced. This ties the signed file
  // to the announcement: a validly signed installer of another version can still be refused.
  if (settings.require_signed_version)
    return check_signed_version(signature.value(), update.release.version.to_string());
  return {};
}

}  // namespace

// Tries the endpoints in their configured order. The first one that answers settles the matter,
// even with "nothing newer"; later ones are asked only after a failure.
host::Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings,
                                                              const RunningProgram& program,
                                                              std::chrono::milliseconds timeout,
                                                              Cancellation& cancellation) {
  // Survives only when the endpoint list is empty. Otherwise each failure replaces it, so after
  // three failing endpoints the caller sees the third one's error.
  std::string last_error = "the updater has no endpoint";
  for (const std::string& endpoint : settings.endpoints) {
    auto answer = check_endpoint(endpoint, program, timeout, cancellation);
    // Without the cancellation test, a cancelled request would look like a failed endpoint and the
    // loop would go on to the next one.
    if (answer || cancellation.cancelled()) return answer;
    last_error = answer.error();
  }
  return fail(last_error);
}

host::Result<DownloadedUpdate> download_update(const AvailableUpdate& update, const UpdaterSettings& settings,
                                               const RunningProgram& program, std::chrono::milliseconds stall_limit,
                                               const DownloadListener& on_event, Cancellation& cancellation) {
  // Refuse an unusable signature or address before any byte is fetched.
  if (auto signature = parse_signature(update.installer.signature); !signature) return fail(signature.error());
  if (!is_https_url(update.installer.url)) return fail("the installer address does not use HTTPS");

  // From here on the folder exists, so each later failure has to pass through discard_download.
  auto directory = make_private_directory();
  if (!directory) return fail(directory.error());
  DownloadedUpdate downloaded{directory.value(), directory.value() / downloaded_package_name};
  host::Status done = download_to_file(update.installer.url, downloaded.package, stall_limit, kMaxInstallerBytes,
                                       program.transport, on_event, cancellation);
  // Runs only on a complete download. Both kinds of failure end up in `done` and share the cleanup
  // below; on success the folder passes to the caller, who removes it with discard_download.
  if (done) done = verify_installer(update, settings, downloaded.package);
  if (!done) {
    discard_download(downloaded);
    return fail(done.error());
  }
  return downloaded;
}

host::Status install_update(const AvailableUpdate& update, const DownloadedUpdate& downloaded,
                            const UpdaterSettings& settings, const RunningProgram& program,
                            bool restart_after_install) {
  // The package has lain on disk since download_update checked it, so the bytes are checked as
  // they are now. This must precede unpacking, because the signature covers the downloaded package
  // and not the program inside it.
  if (auto verified = verify_installer(update, settings, downloaded.package); !verified) return verified;
  std::filesystem::path setup = downloaded.package;
  // Decided by the file's first bytes, not by its name or address. A package that is no ZIP is
  // started as it is.
  if (is_zip_archive(downloaded.package)) {
    setup = downloaded.directory / unpacked_setup_name;
    if (auto unpacked = extract_setup_program(downloaded.package, setup, kMaxInstallerBytes); !unpacked) {
      return unpacked;
    }
  }
  auto launched =
      launch_installer(setup, installer_arguments(settings.install_mode, restart_after_install, program.arguments));
  if (!launched) return launched;
  // Reached only once the installer has started; a failed launch leaves the program running. The
  // folder is not removed here, because the setup program was started from it.
  program.exit_process(0);
  return {};
}

// Removes the whole folder, including an unpacked setup program. Errors are dropped so that a
// caller's own error stays the one reported; a folder that is already gone is not an error.
void discard_download(const DownloadedUpdate& downloaded) {
  std::error_code ignored;
  std::filesystem::remove_all(downloaded.directory, ignored);
}

// For Passive, a restart and the program argument "--tray" the result is /P /UPDATE /R /ARGS
// --tray. Modes other than Passive and Quiet add no switch.
std::vector<std::string> installer_arguments(InstallMode mode, bool restart_after_install,
                                             const std::vector<std::string>& program_arguments) {
  std::vector<std::string> arguments;
  if (mode == InstallMode::Passive) arguments.push_back("/P");
  if (mode == InstallMode::Quiet) arguments.push_back("/S");
  arguments.push_back("/UPDATE");
  if (restart_after_install) {
    arguments.push_back("/R");
    // Has to be the last switch, since everything behind it belongs to the restarted program. It
    // is added even when there are no arguments to pass.
    arguments.push_back("/ARGS");
    arguments.insert(arguments.end(), program_arguments.begin(), program_arguments.end());
  }
  return arguments;
}

// With version 1.2.3 running, "/{{target}}/{{current_version}}" becomes "/windows/1.2.3".
// Placeholders with other names stay in the address unchanged.
std::string expand_endpoint(std::string_view endpoint, const SemVer& running) {
  // This build installs the 64-bit Windows setup program, so those are its names.
  const std::pair<std::string_view, std::string> values[] = {
      {"current_version", running.to_string()}, {"target", "windows"}, {"arch", "x86_64"}, {"bundle_type", "nsis"}};
  std::string url(endpoint);
  for (const auto& [name, value] : values) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
    // Hex digits in percent-encoding may be written in either case, so both spellings are
    // replaced. One that mixes them, such as "%7B%7b", is left alone.
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
    replace_all(url, "%7b%7b" + std::string(name) + "%7d%7d", value);
  }
  return url;
}

}  // namespace velmo::updater
