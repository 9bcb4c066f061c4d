// The update flow of the whole Windows program under Wine (velmo-scripted.exe), against
// the loopback HTTPS server (with-https-server.sh) through WinHTTP: a release signed
// with a key made here is found, downloaded and verified, and installing it starts the
// setup program and ends the program with 0; an installer whose signature does not
// match is refused and starts nothing; closing the window during a check that the server
// holds ends the program without waiting for the check.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "child_program.hpp"
#include "program_report.hpp"
#include "test_environment.hpp"
#include "test_signing.hpp"

namespace velmo::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::environment_text;
using updater::testing::TestKey;

constexpr const char* new_version = "0.3.6";

fs::path served_folder() { return testing::wine_path(environment_text("VELMO_TEST_SERVED_DIR")); }

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(environment_text("VELMO_TEST_SERVER_URL").empty()) << "run through with-https-server.sh";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->name());
    record = fs::temp_directory_path() / ("velmo-installer-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    event_name = L"velmo-installer-started-" + std::to_wstring(GetCurrentProcessId()) + to_wide(name);
    installer_started = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(installer_started, nullptr);
  }
  void TearDown() override {
    CloseHandle(installer_started);
    std::error_code ignored;
    fs::remove(record, ignored);
    fs::remove(served_folder() / "held", ignored);
  }

  // Serves `served` as the installer, signed over `signed_bytes`, and its release description.
  void publish(const std::string& served, const std::string& signed_bytes) {
    std::ofstream(served_folder() / "setup.exe", std::ios::binary) << served;
    const std::string signature =
        updater::testing::sign(key, signed_bytes, std::string("timestamp:1700000000\tfile:setup\tversion:") + new_version)
            .field();
    const json description = {
        {"version", std::string("v") + new_version},
        {"notes", "Test release"},
        {"pub_date", "2024-05-01T12:00:00Z"},
        {"platforms",
         {{"windows-x86_64-nsis", {{"url", environment_text("VELMO_TEST_SERVER_URL") + "/files/setup.exe"},
                                   {"signature", signature}}}}}};
    std::ofstream(served_folder() / "release.json", std::ios::binary) << description.dump();
  }

  testing::ProgramRun run(const json& steps, const std::string& endpoint = "/files/release.json",
                          const std::function<void(DWORD process_id)>& while_running = {}) {
    return testing::run_scripted_program(
        steps,
        {{L"VELMO_TEST_UPDATER_PUBKEY", to_wide(updater::testing::public_key_setting(key))},
         {L"VELMO_TEST_UPDATER_ENDPOINT", to_wide(environment_text("VELMO_TEST_SERVER_URL") + endpoint)},
         {L"VELMO_TEST_RECORD", record.native()},
         {L"VELMO_TEST_RECORDED_EVENT", event_name}},
        while_running);
  }

  static std::wstring to_wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

  TestKey key = updater::testing::generate_key();
  fs::path record;
  std::wstring event_name;
  HANDLE installer_started = nullptr;
  const std::string installer = read_bytes(testing::test_program_folder() / VELMO_ARGUMENT_RECORDER);
};

const json download_steps = json::array({
    testing::page_call("plugin:updater|check"),
    testing::page_call("plugin:updater|download", {{"rid", "$rid"}, {"onEvent", {{"__velmoChannel", 1}}}}),
});

TEST_F(UpdateFlow, SignedInstallerIsVerifiedAndInstallingStartsItAndEndsTheProgramWith0) {
  publish(installer, installer);
  json steps = download_steps;
  steps.push_back(testing::page_call("plugin:updater|install", {{"rid", "$rid"}}));
  const auto ran = run(steps);
  ASSERT_TRUE(ran.ended.finished);
  EXPECT_EQ(ran.ended.exit_code, 0u) << ran.ended.error_output;

  const auto replies = ran.events("reply");
  ASSERT_GE(replies.size(), 2u) << ran.ended.error_output;
  EXPECT_TRUE(ran.reply(0)["ok"]) << ran.reply(0);
  EXPECT_EQ(ran.reply(0)["value"]["version"], new_version);
  EXPECT_EQ(ran.reply(1), json({{"ok", true}, {"value", nullptr}}));
  // The program ended as soon as the installer had started: the install call got no answer.
  EXPECT_EQ(replies.size(), 2u);
  // The download's events reached the page's channel, in order.
  const auto scripts = ran.events("script");
  ASSERT_GE(scripts.size(), 3u);
  EXPECT_NE(scripts.front()["text"].get<std::string>().find("Started"), std::string::npos);
  EXPECT_NE(scripts.back()["text"].get<std::string>().find("Finished"), std::string::npos);

  // The setup program ran with the update's arguments: passive, an update, and a restart
  // of the program with its own arguments (it was started with none).
  ASSERT_EQ(WaitForSingleObject(installer_started, 30000), WAIT_OBJECT_0) << "the setup program did not run";
  EXPECT_EQ(testing::recorded_arguments(record), (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS"}));
}

TEST_F(UpdateFlow, InstallerWhoseSignatureDoesNotMatchIsRefusedAndStartsNothing) {
  std::string tampered = installer;
  tampered[tampered.size() / 2] ^= 0x01;
  publish(tampered, installer);
  json steps = download_steps;
  steps.push_back(testing::page_call("plugin:updater|install", {{"rid", "$rid"}}));
  steps.push_back({{"close", true}});
  const auto ran = run(steps);
  ASSERT_TRUE(ran.ended.finished);
  EXPECT_EQ(ran.ended.exit_code, 0u) << ran.ended.error_output;
  ASSERT_EQ(ran.events("reply").size(), 3u) << ran.ended.error_output;
  EXPECT_TRUE(ran.reply(0)["ok"]) << ran.reply(0);
  EXPECT_FALSE(ran.reply(1)["ok"]);
  EXPECT_NE(ran.reply(1)["error"].get<std::string>().find("signature"), std::string::npos) << ran.reply(1);
  EXPECT_EQ(ran.reply(2), json({{"ok", false}, {"error", "the update has not been downloaded yet"}}));
  EXPECT_EQ(WaitForSingleObject(installer_started, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(fs::exists(record));
}

// The check asks for a day's time limit from a backend that never answers. Closing
// the window cancels it: the program ends with 0, its window and web view torn down as usual.
TEST_F(UpdateFlow, ClosingTheWindowDuringACheckEndsTheProgram) {
  const json steps = json::array({testing::page_call("plugin:updater|check", {{"timeout", 24 * 60 * 60 * 1000}})});
  bool held = false;
  const auto ran = run(steps, "/hold", [&](DWORD process_id) {
    held = testing::wait_until_the_server_holds_a_request();
    PostMessageW(testing::wait_for_window(process_id, L"Velmo"), WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(held) << ran.ended.error_output;
  ASSERT_TRUE(ran.ended.finished) << "the program waited for the check";
  EXPECT_EQ(ran.ended.exit_code, 0u) << ran.ended.error_output;
  EXPECT_TRUE(ran.events("reply").empty()) << "the check never answered";
  EXPECT_EQ(ran.report.back()["event"], "destroyed");
}

}  // namespace
}  // namespace velmo::host
