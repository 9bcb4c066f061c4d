// The updater's Windows platform under Wine: the private update folder, and the setup
// program started with CreateProcessW receiving every argument unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "test_environment.hpp"
#include "updater/platform.hpp"

namespace velmo::updater {
namespace {

namespace fs = std::filesystem;

fs::path this_program_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path();
}

class InstallerLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = make_private_directory();
    ASSERT_TRUE(made.ok()) << made.error();
    folder = made.value();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

// Its access list (the current user only) is not checked here: Wine keeps no access
// lists on files and reports one made from the Unix permissions instead.
TEST_F(InstallerLaunch, EachUpdateGetsANewFolder) {
  EXPECT_TRUE(fs::is_directory(folder));
  auto other = make_private_directory();
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_NE(other.value(), folder);
  EXPECT_TRUE(fs::is_empty(other.value()));
  fs::remove(other.value());
}

TEST_F(InstallerLaunch, SetupProgramReceivesEveryArgumentUnchanged) {
  // The setup program sits in a folder whose name needs quoting.
  // Named as the update flow names it, without an extension.
  const fs::path setup = folder / "setup folder with spaces" / "setup";
  fs::create_directories(setup.parent_path());
  fs::copy_file(this_program_folder() / VELMO_ARGUMENT_RECORDER, setup);
  const fs::path record = folder / "record";
  const std::wstring event_name = L"velmo-recorded-" + std::to_wstring(GetCurrentProcessId());
  HANDLE recorded = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(recorded, nullptr);
  SetEnvironmentVariableW(L"VELMO_TEST_RECORD", record.c_str());
  SetEnvironmentVariableW(L"VELMO_TEST_RECORDED_EVENT", event_name.c_str());

  const std::vector<std::string> arguments = {
      "/P", "/UPDATE", "/R", "/ARGS",
      "plain", "with space", "", "quote\"inside", "\"", "ends\\", "ends with space\\",
      "C:\\Program Files\\Velmo\\", "\\\\server\\share\\\"x\\\\", "tab\there", "Grüße ✓"};
  const host::Status launched = launch_installer(setup, arguments);
  ASSERT_TRUE(launched.ok()) << launched.error();
  ASSERT_EQ(WaitForSingleObject(recorded, 60000), WAIT_OBJECT_0) << "the setup program did not report";
  CloseHandle(recorded);

  EXPECT_EQ(host::testing::recorded_arguments(record), arguments);
}

TEST_F(InstallerLaunch, MissingSetupProgramFailsAndKeepsTheDownload) {
  const fs::path package = folder / "package";
  std::ofstream(package, std::ios::binary) << "downloaded";
  const host::Status launched = launch_installer(folder / "setup", {"/P", "/UPDATE"});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().rfind("the installer could not be started: ", 0), 0u) << launched.error();
  EXPECT_TRUE(fs::exists(package));
}

}  // namespace
}  // namespace velmo::updater
