// The updater's page commands as the bridge delivers them: arguments, handles in the
// resource table, download events on a channel, answers through the main thread.
#include "updater/plugin/updater_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "local_https_server.hpp"
#include "main_queue.hpp"
#include "test_release.hpp"
#include "updater/platform.hpp"
#include "updater/release_version.hpp"

namespace velmo::updater {
namespace {

using nlohmann::json;

// Sends the plugin the commands a page would send and looks at the replies, channel messages and
// exit codes that come back. A command goes in through send(), its answer travels over the
// fixture's main queue, and wait() runs that queue until the answer lands in its slot. Download
// events collect in RecordingChannels, in order of arrival, while exit requests collect in
// exit_codes. Handles from "check" live in the shared resource table, and later commands name them
// by rid.
class RecordingChannels final : public host::ChannelSink {
 public:
  void deliver(std::uint64_t channel_id, const json& message) override {
    messages.push_back({{"channel", channel_id}, {"message", message}});
  }
  std::vector<json> messages;
};

// Holds the host side that the plugin needs: main queue, resource table, channels and
// configuration. SetUp() must fill `package` and `section` before it calls initialize(), since
// context() is built from them at that moment.
class UpdaterCommands : public testing::LocalServerSuite {
 protected:
  void SetUp() override {
    setenv("TMPDIR", temp.path().c_str(), 1);
    package.version = parse_release_version("0.3.5").value();
    section = {{"endpoints", {server().url("/files/release.json")}},
               {"pubkey", testing::public_key_setting(releases.key())},
               {"requireSignedVersion", true},
               {"windows", {{"installMode", "passive"}}}};
    host::Status ready = plugin.initialize(context());
    ASSERT_TRUE(ready.ok()) << ready.error();
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    for (const char* name : {"release.json", "setup", "held"}) std::filesystem::remove(server().served().path() / name);
  }

  host::PluginContext context() {
    // Built anew on each call, so a test can change `section` and start a second plugin with other
    // settings. Resources, main queue and exit codes stay shared between the plugins.
    return host::PluginContext{section, package, resources, main.poster(),
                               [this](int code) { exit_codes.push_back(code); }};
  }

  using Answer = std::shared_ptr<std::optional<host::Reply>>;

  // Sends one command to `to`; its answer lands in the returned slot.
  Answer send(UpdaterPlugin& to, const std::string& command, json args) {
    // The slot is shared with the responder, so an answer that comes after the caller has let go
    // still has a place to land.
    auto answer = std::make_shared<std::optional<host::Reply>>();
    host::PageCall page_call{"plugin:updater|" + command,
                             std::move(args),
                             host::Responder([answer](host::Reply r) { *answer = std::move(r); }),
                             {},
                             channels};
    // True means only that the plugin knows the command. Bad arguments and failures come later, as
    // a reply in the slot.
    EXPECT_TRUE(to.handle(command, page_call)) << command;
    return answer;
  }

  // Runs the main loop until the answer arrives.
  host::Reply wait(const Answer& answer) {
    // Ends when the answer is there or when run_one() reports that it ran nothing, so a lost
    // answer fails the test instead of hanging it.
    while (!*answer && main.run_one()) {
    }
    EXPECT_TRUE(answer->has_value()) << "the command was never answered";
    // A missing answer becomes a failed reply, which keeps the caller from reading an empty
    // optional.
    return answer->value_or(host::Reply{false, "no answer"});
  }

  host::Reply call(const std::string& command, json args) { return wait(send(plugin, command, std::move(args))); }

  // Runs a full check and returns its handle, so a newer release has to be published first.
  std::uint64_t check_rid() {
    host::Reply handle = call("check", {{"timeout", 15000u}});
    EXPECT_TRUE(handle.ok && handle.payload.is_object()) << handle.payload;
    return handle.ok ? handle.payload["rid"].get<std::uint64_t>() : 0;
  }

  testing::MainQueue main;
  testing::ScratchDir temp;
  testing::TestRelease releases{server()};
  manifest::PackageInformation package;
  json section;
  host::ResourceTable resources;
  std::shared_ptr<RecordingChannels> channels = std::make_shared<RecordingChannels>();
  std::vector<int> exit_codes;
  UpdaterPlugin plugin{Transport{server().ca_pem()}};  // last: destroyed first, while what it uses still exists
};

TEST_F(UpdaterCommands, CheckDownloadInstallThenExit) {
  const std::string script = releases.installer_script();
  releases.publish_signed(script);

  host::Reply handle = call("check", {{"timeout", 15000u}});
  ASSERT_TRUE(handle.ok) << handle.payload;
  EXPECT_EQ(handle.payload["currentVersion"], "0.3.5");
  EXPECT_EQ(handle.payload["version"], "0.3.6");  // written "v0.3.6" in the description
  EXPECT_EQ(handle.payload["date"], "2024-05-01T12:00:00Z");
  EXPECT_EQ(handle.payload["body"], "Test release");
  const std::uint64_t rid = handle.payload["rid"];

  host::Reply downloaded = call("download", {{"rid", rid}, {"onEvent", {{"__velmoChannel", 7u}}}, {"timeout", 60000u}});
  ASSERT_TRUE(downloaded.ok) << downloaded.payload;
  EXPECT_TRUE(downloaded.payload.is_null());
  // Every event reached channel 7 before the answer: Started with the size, the chunks, Finished.
  ASSERT_GE(channels->messages.size(), 3u);
  EXPECT_EQ(channels->messages.front(),
            (json{{"channel", 7u}, {"message", {{"event", "Started"}, {"data", {{"contentLength", script.size()}}}}}}));
  EXPECT_EQ(channels->messages.back(), (json{{"channel", 7u}, {"message", {{"event", "Finished"}}}}));
  std::size_t received = 0;
  // Covers the events between Started and Finished; their chunk lengths have to add up to the
  // script's size.
  for (std::size_t i = 1; i + 1 < channels->messages.size(); ++i) {
    EXPECT_EQ(channels->messages[i]["message"]["event"], "Progress");
    received += channels->messages[i]["message"]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, script.size());

  host::Reply installed = call("install", {{"rid", rid}, {"restartAfterInstall", true}});
  ASSERT_TRUE(installed.ok) << installed.payload;
  // The exit request also comes over the main queue and may arrive after the install's answer, so
  // the queue runs on until a code is recorded.
  while (exit_codes.empty() && main.run_one()) {
  }
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  std::vector<std::string> expected = {"/P", "/UPDATE", "/R", "/ARGS"};
  // The plugin passes on the arguments of the running process, here the test binary itself, so the
  // expected list is built from those. Without any, it ends at "/ARGS".
  for (const std::string& argument : current_program_arguments()) expected.push_back(argument);
  EXPECT_EQ(releases.installer_record(), expected);

  // The installer runs from the download: the handle closing as the program ends leaves it.
  ASSERT_TRUE(resources.close(static_cast<host::ResourceTable::Id>(rid)));
  std::size_t packages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    // The comparison adds 1 for a match and 0 otherwise, which counts the files named "package" at
    // any depth.
    packages += entry.path().filename() == "package";
  }
  EXPECT_EQ(packages, 1u);
}

TEST_F(UpdaterCommands, DownloadAndInstallInOneCommand) {
  releases.publish_signed(releases.installer_script());
  // check_rid() runs while the arguments are being built, so the check has finished and its handle
  // is open before this command is sent.
  host::Reply done = call("download_and_install", {{"rid", check_rid()}, {"onEvent", {{"__velmoChannel", 1u}}}});
  ASSERT_TRUE(done.ok) << done.payload;
  while (exit_codes.empty() && main.run_one()) {
  }
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  EXPECT_TRUE(releases.installer_record().has_value());
}

TEST_F(UpdaterCommands, NoUpdateAndFailuresAnswerThePage) {
  section["endpoints"] = {server().url("/status/204")};
  // A second plugin is needed because settings are read at initialize(). The fixture's own plugin
  // was initialized before the change and still asks for release.json further down.
  UpdaterPlugin no_update{Transport{server().ca_pem()}};
  ASSERT_TRUE(no_update.initialize(context()).ok());
  host::Reply none = wait(send(no_update, "check", json::object()));
  ASSERT_TRUE(none.ok) << none.payload;
  EXPECT_TRUE(none.payload.is_null());
  EXPECT_EQ(resources.get(1), nullptr);  // no handle was opened

  // The only platform offered is a Linux one, so the error should name the key that was looked for
  // and not found.
  releases.publish(
      json{{"version", "0.3.6"}, {"platforms", {{"linux-x86_64", {{"url", "https://x/y"}, {"signature", "s"}}}}}});
  host::Reply failed = call("check", json::object());
  ASSERT_FALSE(failed.ok);
  EXPECT_NE(failed.payload.get<std::string>().find("windows-x86_64"), std::string::npos) << failed.payload;

  // Signed with another key: the download rejects and leaves no file behind.
  const std::string script = releases.installer_script();
  server().served().write("setup", script);
  testing::TestKey other = testing::generate_key();
  // The installer is served unchanged and the version matches; only the signer is wrong.
  releases.publish(
      releases.description(server().url("/files/setup"), testing::sign(other, script, "version:0.3.6").field()));
  host::Reply refused = call("download", {{"rid", check_rid()}, {"onEvent", {{"__velmoChannel", 1u}}}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload, "the installer was signed with another key");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  EXPECT_TRUE(exit_codes.empty());
}

// Uses one open handle throughout, so apart from the case with rid 999, a refusal comes from the
// argument under test and not from a stale handle.
TEST_F(UpdaterCommands, RefusesBadArguments) {
  releases.publish_signed(releases.installer_script());
  const std::uint64_t rid = check_rid();
  const json channel = {{"__velmoChannel", 1u}};
  struct Case {
    const char* command;
    json args;
    const char* error_part;
  } cases[] = {
      {"download", {{"rid", 999u}, {"onEvent", channel}}, "update handle 999 is not open"},
      {"download", {{"rid", "1"}, {"onEvent", channel}}, "rid must be"},
      {"download", {{"rid", rid}}, "missing the argument onEvent"},
      {"download", {{"rid", rid}, {"onEvent", 1}}, "onEvent must be a channel"},
      {"download", {{"rid", rid}, {"onEvent", channel}, {"timeout", 0u}}, "timeout is out of range"},
      {"check", {{"timeout", "15s"}}, "timeout must be"},
      {"install", {{"rid", rid}}, "not been downloaded"},
      {"install", {{"rid", rid}, {"restartAfterInstall", "yes"}}, "restartAfterInstall must be"},
      {"install", json::object(), "missing the argument rid"},
  };
  // Every download case is refused, so the handle stays without a package and "install" with a
  // valid rid must answer that nothing has been downloaded.
  for (const Case& c : cases) {
    host::Reply reply = call(c.command, c.args);
    ASSERT_FALSE(reply.ok) << c.command << " " << c.args;
    EXPECT_NE(reply.payload.get<std::string>().find(c.error_part), std::string::npos) << reply.payload;
  }
  host::PageCall unknown{"plugin:updater|dance", json::object(), host::Responder([](host::Reply) {}), {}, channels};
  // For a name it does not know, the plugin returns false and leaves the responder alone, so the
  // caller can still answer the page.
  EXPECT_FALSE(plugin.handle("dance", unknown));
  EXPECT_FALSE(unknown.responder.answered());
}

TEST_F(UpdaterCommands, ClosingTheHandleStopsItsDownload) {
  const std::string script = releases.installer_script() + std::string(2000, '#') + "\n";
  server().served().write("setup", script);
  // Forty pieces at 100 ms stretch the transfer to about 4 s, which leaves time to close the
  // handle in the middle.
  releases.publish(
      releases.description(server().url("/trickle/setup?pieces=40&ms=100"), releases.sign_release(script).field()));
  const std::uint64_t rid = check_rid();
  Answer answer = send(plugin, "download", {{"rid", rid}, {"onEvent", {{"__velmoChannel", 1u}}}});
  // Waits for the first channel message, proof that the download is under way and not still queued
  // when the handle closes.
  while (channels->messages.empty() && main.run_one()) {
  }
  ASSERT_TRUE(resources.close(static_cast<host::ResourceTable::Id>(rid)));
  host::Reply reply = wait(answer);
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.payload, "the update was closed during its download");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

// As the program ends: the checks waiting for the backend stop, and one still queued never starts.
TEST_F(UpdaterCommands, ShuttingDownCancelsRunningChecksAndDropsQueuedOnes) {
  section["endpoints"] = {server().url("/hold")};
  std::vector<Answer> answers;
  {
    // The inner scope destroys this plugin while its checks are open. Their answers are read
    // afterwards from the fixture's main queue, which outlives it.
    UpdaterPlugin ending{Transport{server().ca_pem()}};
    ASSERT_TRUE(ending.initialize(context()).ok());
    // The limit is 86,400,000 ms, a full day, so none of the checks can end by timing out.
    for (int i = 0; i < 3; ++i) answers.push_back(send(ending, "check", {{"timeout", 24u * 60 * 60 * 1000}}));
    // Two held requests mean both workers are busy, so the third check must still be in the queue
    // when the plugin ends.
    ASSERT_TRUE(server().wait_until_held(2)) << "both workers wait for the backend";
  }
  std::vector<json> errors;
  for (const Answer& answer : answers) {
    host::Reply reply = wait(answer);
    EXPECT_FALSE(reply.ok);
    errors.push_back(reply.payload);
  }
  // The order in which the answers fail is not fixed. Sorting makes the comparison stable, and the
  // capital "T" sorts before the small "t".
  std::sort(errors.begin(), errors.end());
  // The two running checks report the stop themselves. The queued one goes away with its work, and
  // its command gets the host's message for an unanswered call.
  EXPECT_EQ(errors, (std::vector<json>{"The host dropped the command without an answer", "the updater has stopped",
                                       "the updater has stopped"}));
  EXPECT_EQ(server().held_requests(), 2u) << "the queued check never reached the backend";
}

}  // namespace
}  // namespace velmo::updater
