// What the updater needs from the operating system: a private folder for one
// update's files and the start of the installer. One implementation per platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace velmo::updater {

// File names inside an update's folder: the download as it arrives, and the setup
// program taken out of a ZIP. Windows starts a setup program only under an .exe name.
extern const char* const downloaded_package_name;
extern const char* const unpacked_setup_name;

// A new folder that only the current user can change. On Windows administrators and the
// system may also read it, so that an installer elevated with another account's
// credentials can read its own file.
host::Result<std::filesystem::path> make_private_directory();

// Starts `program` with `arguments` (not including the program itself) as a process
// of its own that outlives this one. Fails when it cannot be started. On Windows a setup
// program that asks for elevation is started through the shell, which asks the user.
host::Status launch_installer(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// This process's command-line arguments, without the program name: the installer
// hands them to the program it restarts.
std::vector<std::string> current_program_arguments();

}  // namespace velmo::updater
