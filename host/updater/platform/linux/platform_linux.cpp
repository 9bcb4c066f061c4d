// Linux side of the updater's platform needs: mkdtemp, posix_spawn, /proc.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "updater/platform.hpp"

// Creates a private folder for an update, starts an installer that can outlive this process, and
// recovers the arguments this process was started with. The functions share no state and call none
// of each other. The first two report failure through their result, while unreadable arguments
// simply give an empty list.
extern char** environ;

namespace velmo::updater {

using host::fail;

const char* const downloaded_package_name = "package";
const char* const unpacked_setup_name = "setup";

host::Result<std::filesystem::path> make_private_directory() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "velmo-update-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real path only after this
  // succeeds.
  if (!mkdtemp(pattern.data())) return fail("no folder for the update could be created");  // mode 0700
  return std::filesystem::path(pattern);
}

host::Status launch_installer(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  if (chmod(program.c_str(), S_IRWXU) != 0) return fail("the installer could not be made executable");

  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must therefore not change or go away before the
  // spawn.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The installer starts in a session of its own with default signal handling and
  // none of this process's descriptors, so it carries on after we exit.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // An exec keeps blocked and ignored signals, so both are reset here; the flags below make these
  // settings count.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Closes 3 and up; 0, 1 and 2 are inherited.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = 0;
  // The error number is returned, not left in errno. Success says nothing of how the installer
  // ends, as nobody waits for it.
  int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(std::string("the installer could not be started: ") + std::strerror(error));
  return {};
}

std::vector<std::string> current_program_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> arguments;
  // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept.
  for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(all.substr(start, end - start));
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program itself
  return arguments;
}

}  // namespace velmo::updater
