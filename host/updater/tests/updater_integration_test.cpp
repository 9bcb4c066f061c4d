// The updater end to end against a loopback HTTPS server whose CA and signing key
// are made when the test starts: check, download with progress, verify, launch a
// signed shell-script installer that records its arguments, exit 0 — and every
// hostile release refused without launching anything.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "local_https_server.hpp"
#include "test_files.hpp"
#include "test_release.hpp"
#include "test_signing.hpp"
#include "test_zip.hpp"
#include "updater/update_flow.hpp"

namespace velmo::updater {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ScratchDir;
using testing::SignatureFile;

// Drives the update functions directly against the loopback server, with real downloads and a real
// installer process. SetUp() configures a 0.3.5 program that trusts the test CA and the key of
// `releases`; each test then publishes something and usually calls run_update(), which goes
// through check, download and install and names the step that failed. Exit requests are recorded
// in exit_codes instead of ending the test process. `temp` stands in for the system's temporary
// folder, so leftovers of a failed update can be seen there.
class Updater : public testing::LocalServerSuite {
 protected:
  void SetUp() override {
    // The updater's private folders land here, so the test can see that failures leave nothing.
    setenv("TMPDIR", temp.path().c_str(), 1);
    settings.endpoints = {server().url("/files/release.json")};
    // Uses the same generated key that signs the releases, so a test gets a signature refused by
    // spoiling it or by signing with another key.
    settings.public_key = parse_public_key(testing::public_key_setting(releases.key())).value();
    settings.require_signed_version = true;
    settings.install_mode = InstallMode::Passive;
    // One patch step below kNewVersion, so a release published with the default version counts as
    // newer.
    program.version = parse_release_version("0.3.5").value();
    program.arguments = {"--restarted", "two words"};
    program.transport.trusted_pem = server().ca_pem();
    // Only notes the code and returns, which lets a test go on after a successful install and run
    // a second one.
    program.exit_process = [this](int code) { exit_codes.push_back(code); };
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    // Removing a name that does not exist is no error, so the list may hold files that a given
    // test never wrote.
    for (const char* name : {"release.json", "setup", "setup.zip", "held"})
      std::filesystem::remove(server().served().path() / name);
  }

  bool temp_is_empty() const { return std::filesystem::is_empty(temp.path()); }

  // Runs check, download and install; returns the first failure, or "" when all passed.
  std::string run_update(std::vector<DownloadEvent>* events = nullptr) {
    // Each step's error gets the step's name in front; the hostile-release test relies on that
    // prefix to tell where a release was refused.
    auto checked = check_for_update(settings, program, 15s, never_cancelled);
    if (!checked) return "check: " + checked.error();
    // A check can succeed and still hold no release, so the result is tested twice: once for
    // failure, once for an empty answer.
    if (!checked.value()) return "check: no update";
    Cancellation cancellation;
    auto downloaded = download_update(
        *checked.value(), settings, program, 60s,
        [events](const DownloadEvent& e) {
          if (events) events->push_back(e);
        },
        cancellation);
    if (!downloaded) return "download: " + downloaded.error();
    host::Status installed = install_update(*checked.value(), downloaded.value(), settings, program, true);
    if (!installed) return "install: " + installed.error();
    return "";
  }

  // Members are built before SetUp() changes TMPDIR, so the folder for the installer's record lies
  // outside `temp` and does not disturb temp_is_empty().
  testing::TestRelease releases{server()};
  ScratchDir temp;
  UpdaterSettings settings;
  RunningProgram program;
  std::vector<int> exit_codes;
  Cancellation never_cancelled;
};

// The last two come from program.arguments. The installer records one argument a line, so "two
// words" split at its space would show up as an extra line and fail the comparison.
const std::vector<std::string> kExpectedArguments = {"/P", "/UPDATE", "/R", "/ARGS", "--restarted", "two words"};

TEST_F(Updater, InstallsASignedReleaseAndExits) {
  releases.publish_signed(releases.installer_script());
  std::vector<DownloadEvent> events;
  ASSERT_EQ(run_update(&events), "");

  // Started with the announced size, one Progress per chunk adding up to it, Finished last.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEventKind::Started);
  EXPECT_EQ(events.front().content_length, releases.installer_script().size());
  EXPECT_EQ(events.back().kind, DownloadEventKind::Finished);
  std::size_t received = 0;
  // Skips the first and last events: with five events it visits 1, 2 and 3. Writing i + 1 on the
  // left avoids subtracting from an unsigned size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEventKind::Progress);
    received += events[i].chunk_length;
  }
  EXPECT_EQ(received, releases.installer_script().size());

  // An installer that never ran gives nullopt, which compares unequal to any list, so this also
  // proves the launch.
  EXPECT_EQ(releases.installer_record(), kExpectedArguments);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
}

TEST_F(Updater, InstallsFromAZipArchiveAndFromALegacySignature) {
  // The folder entry comes first, stored and empty, so the updater has to look past it to find the
  // program, which is deflated by default.
  std::string zip = testing::make_zip({{"Velmo/", "", false}, {"Velmo/setup.exe", releases.installer_script()}});
  // The signature covers the archive's bytes, not the script packed inside it.
  releases.publish_signed(zip, "setup.zip");
  ASSERT_EQ(run_update(), "");
  EXPECT_EQ(releases.installer_record(), kExpectedArguments);
  // Without this, installer_record() would find the first run's file at once and the second check
  // would pass even if nothing had launched.
  std::filesystem::remove(releases.record());

  server().served().write("setup", releases.installer_script());
  // Passing false signs the file's bytes directly, under "Ed", instead of their digest. The
  // trusted comment holds nothing but the version, so the other fields are shown to be optional.
  SignatureFile legacy = testing::sign(releases.key(), releases.installer_script(), "version:0.3.6", false);
  releases.publish(releases.description(server().url("/files/setup"), legacy.field()));
  ASSERT_EQ(run_update(), "");
  EXPECT_EQ(releases.installer_record(), kExpectedArguments);
  EXPECT_EQ(exit_codes, (std::vector<int>{0, 0}));
}

TEST_F(Updater, CheckAnswersNullUnlessTheReleaseIsNewer) {
  settings.endpoints = {server().url("/status/204")};
  auto none = check_for_update(settings, program, 15s, never_cancelled);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value().has_value());

  settings.endpoints = {server().url("/files/release.json")};
  // The same version, one differing only in build metadata, an older one, and a pre-release, which
  // sorts before its final version: 0.3.5-rc.1 < 0.3.5. None may be offered to a 0.3.5 program.
  for (const char* version : {"0.3.5", "0.3.5+1", "0.3.4", "0.3.5-rc.1"}) {
    releases.publish(releases.description(server().url("/files/setup"), "unused", version));
    auto answer = check_for_update(settings, program, 15s, never_cancelled);
    ASSERT_TRUE(answer.ok()) << version << ": " << answer.error();
    EXPECT_FALSE(answer.value().has_value()) << version;
  }
  // A pre-release of the next version does count as newer: 0.3.5 < 0.3.6-rc.1. The signature is
  // the word "unused" and the check still succeeds, as signatures are judged at the download.
  releases.publish(releases.description(server().url("/files/setup"), "unused", "0.3.6-rc.1"));
  auto newer = check_for_update(settings, program, 15s, never_cancelled);
  ASSERT_TRUE(newer.ok() && newer.value().has_value());
  EXPECT_EQ(newer.value()->release.version.to_string(), "0.3.6-rc.1");

  // Each of these must be an error, not an empty answer, so that a broken backend is not mistaken
  // for being up to date.
  for (const char* status : {"/status/500", "/status/404", "/status/302", "/status/200"}) {
    settings.endpoints = {server().url(status)};
    EXPECT_FALSE(check_for_update(settings, program, 15s, never_cancelled).ok()) << status;
  }
  // A later endpoint is tried when an earlier one fails.
  settings.endpoints = {server().url("/status/500"), server().url("/status/204")};
  // The 500 alone fails in the loop above, so success here can only come from the second endpoint.
  EXPECT_TRUE(check_for_update(settings, program, 15s, never_cancelled).ok());
}

TEST_F(Updater, ACheckWaitingForItsAnswerEndsWhenCancelled) {
  settings.endpoints = {server().url("/hold")};
  Cancellation cancellation;
  std::thread cancel([&] {
    // Waits until the server holds the request, so the cancellation meets a check that is already
    // waiting and not one still to start.
    EXPECT_TRUE(server().wait_until_held(1));
    cancellation.cancel();
  });
  // With a limit of 24 hours, a prompt return can only come from the cancellation.
  auto checked = check_for_update(settings, program, 24h, cancellation);
  // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
  // that is still joinable would end the whole process.
  cancel.join();
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "the update check was cancelled");
}

TEST_F(Updater, RequestsNameTheUpdaterAndTrustOnlyTheConfiguredCa) {
  auto answer = fetch_text(server().url("/headers"), 15s, 4096, program.transport, never_cancelled);
  ASSERT_TRUE(answer.ok()) << answer.error();
  json headers = json::parse(answer.value().body);
  EXPECT_EQ(headers["accept"], "application/json");
  EXPECT_EQ(headers["userAgent"], std::string("velmo-updater/") + VELMO_UPDATER_VERSION);

  // Trusting the server's own certificate alone also works: that is how a build for a
  // loopback development backend pins it.
  Transport pinned{server().server_pem()};
  EXPECT_TRUE(fetch_text(server().url("/headers"), 15s, 4096, pinned, never_cancelled).ok());

  // Without the test CA the loopback certificate is refused, for the check and the download.
  Transport system_store;
  auto refused = fetch_text(server().url("/headers"), 15s, 4096, system_store, never_cancelled);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
  releases.publish_signed(releases.installer_script());
  program.transport = system_store;
  // The release itself is correctly signed and only the transport was changed. The very first
  // request already fails, so the update gets no further than its check.
  EXPECT_NE(run_update().find("check:"), std::string::npos);
}

TEST_F(Updater, ADownloadMayBeSlowButNotStalled) {
  // The filler makes the file long enough to arrive in several pieces, and the leading # turns it
  // into one shell comment line.
  std::string installer = releases.installer_script() + std::string(4000, '#') + "\n";
  server().served().write("setup", installer);
  Cancellation cancellation;
  auto download = [&](const std::string& path, std::vector<DownloadEvent>& events) {
    // All the downloads here share one target path, which is why the file is removed between the
    // parts.
    return download_to_file(
        server().url(path), temp.path() / "download", 1s, 1 << 20, program.transport,
        [&](const DownloadEvent& e) { events.push_back(e); }, cancellation);
  };

  // About 2.5 s in all, well past the 1 s limit, but a piece arrives every 250 ms.
  std::vector<DownloadEvent> slow;
  host::Status finished = download("/trickle/setup?pieces=10&ms=250", slow);
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_EQ(testing::read_text(temp.path() / "download"), installer);
  std::filesystem::remove(temp.path() / "download");

  std::vector<DownloadEvent> stalled;
  host::Status stopped = download("/stall/setup", stalled);
  ASSERT_FALSE(stopped.ok());
  // The message has to tell a stall from other failures; the slow transfer above took longer in
  // all and still passed.
  EXPECT_NE(stopped.error().find("nothing arrived"), std::string::npos) << stopped.error();
  EXPECT_NE(stalled.back().kind, DownloadEventKind::Finished);
  std::filesystem::remove(temp.path() / "download");

  // Without Content-Length the size is unknown at the start.
  std::vector<DownloadEvent> chunked;
  ASSERT_TRUE(download("/chunked/setup", chunked).ok());
  EXPECT_FALSE(chunked.front().content_length.has_value());
  std::filesystem::remove(temp.path() / "download");

  // Closing the update during its download stops the transfer.
  Cancellation closed;
  host::Status aborted = download_to_file(
      server().url("/trickle/setup?pieces=10&ms=200"), temp.path() / "download", 60s, 1 << 20, program.transport,
      [&](const DownloadEvent&) { closed.cancel(); }, closed);
  ASSERT_FALSE(aborted.ok());
  EXPECT_NE(aborted.error().find("cancelled"), std::string::npos) << aborted.error();
}

// Each case spoils one thing in an otherwise good release and names the step that has to refuse
// it. Refusal alone is not enough: there must also be no exit request, no file left in the
// temporary folder and no installer run.
TEST_F(Updater, EveryHostileReleaseFailsAndLaunchesNothing) {
  const std::string script = releases.installer_script();
  const std::string installer_url = server().url("/files/setup");
  testing::TestKey other = testing::generate_key();

  // generate_key() draws a random id too, so this signature differs from the configured key in
  // both id and signer.
  SignatureFile wrong_key = testing::sign(other, script, "version:0.3.6");
  SignatureFile wrong_key_id = releases.sign_release(script);
  // Neither signature covers the key id, so both still verify after this change and only comparing
  // the ids can refuse the file.
  wrong_key_id.key_id[3] ^= 0xFF;
  std::string tampered = script;
  // The script ends in a quote and a newline, so size() - 2 is that closing quote. The length
  // stays the same, which leaves the signature as the thing that gives the change away.
  tampered[tampered.size() - 2] = ';';

  struct Case {
    const char* step;  // where it must be refused
    const char* what;
    json release;        // published as JSON, unless `raw` is set
    std::string served;  // the installer bytes behind the address
    // The default lets most cases leave this out. It is needed for text that is not valid JSON,
    // which a json value cannot hold.
    std::string raw = "";
  } cases[] = {
      {"download:", "a tampered byte in the installer",
       releases.description(installer_url, releases.sign_release(script).field()), tampered},
      {"download:", "the wrong key", releases.description(installer_url, wrong_key.field()), script},
      {"download:", "a wrong key id", releases.description(installer_url, wrong_key_id.field()), script},
      {"download:", "a trusted comment without version:",
       releases.description(installer_url,
                            testing::sign(releases.key(), script, "timestamp:1700000000\tfile:setup").field()),
       script},
      {"download:", "a trusted comment with another version",
       releases.description(installer_url, releases.sign_release(script, "0.3.7").field()), script},
      {"download:", "an http installer address",
       releases.description("http://127.0.0.1:1/files/setup", releases.sign_release(script).field()), script},
      {"download:", "a redirect to http",
       releases.description(server().url("/redirect?to=http://127.0.0.1:1/files/setup"),
                            releases.sign_release(script).field()),
       script},
      {"check:", "an oversize description",
       [&] {
         json r = releases.description(installer_url, releases.sign_release(script).field());
         // The notes alone use up the whole limit, so the fields around them push the description
         // over it.
         r["notes"] = std::string(kMaxReleaseDescriptionBytes, 'x');
         return r;
       }(),
       script},
      {"check:", "a malformed description", json(), script, "{\"version\": \"0.3.6\", \"url\": "},
      {"check:", "platforms holding only other platforms",
       json{{"version", testing::kNewVersion},
            {"platforms",
             {{"linux-x86_64", {{"url", installer_url}, {"signature", releases.sign_release(script).field()}}}}}},
       script},
      {"check:", "no signature", json{{"version", testing::kNewVersion}, {"url", installer_url}}, script},
      {"download:", "an empty signature", releases.description(installer_url, ""), script},
      {"download:", "an installer that is not there",
       releases.description(server().url("/files/missing"), releases.sign_release(script).field()), script},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, since the one before may have served a tampered installer.
    server().served().write("setup", c.served);
    if (c.raw.empty()) {
      releases.publish(c.release);
    } else {
      server().served().write("release.json", c.raw);
    }
    std::string failure = run_update();
    // rfind with position 0 matches only at the start, so the result is 0 exactly when the failure
    // begins with the expected step.
    EXPECT_EQ(failure.rfind(c.step, 0), 0u) << c.what << ": " << failure;
    EXPECT_TRUE(exit_codes.empty()) << c.what;
    EXPECT_TRUE(temp_is_empty()) << c.what << ": a failed update left files behind";
  }
  // Launches are asynchronous: one last look after every case has run.
  std::this_thread::sleep_for(300ms);
  // Looks at the file directly, because installer_record() would spend its full 10 s waiting for a
  // record that should not exist.
  EXPECT_FALSE(std::filesystem::exists(releases.record()));
}

TEST_F(Updater, InstallVerifiesAgainAndKeepsTheUpdateWhenTheInstallerCannotStart) {
  releases.publish_signed(releases.installer_script());
  auto checked = check_for_update(settings, program, 15s, never_cancelled);
  ASSERT_TRUE(checked.ok() && checked.value());
  Cancellation cancellation;
  auto downloaded = download_update(
      *checked.value(), settings, program, 60s, [](const DownloadEvent&) {}, cancellation);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();

  // Changed on disk after the download's check: the install's own check refuses it.
  std::ofstream(downloaded.value().package, std::ios::binary | std::ios::app) << "echo injected\n";
  EXPECT_FALSE(install_update(*checked.value(), downloaded.value(), settings, program, true).ok());
  EXPECT_TRUE(exit_codes.empty());
  // The refused install leaves the package to its caller, so the test discards it before expecting
  // an empty folder.
  discard_download(downloaded.value());
  EXPECT_TRUE(temp_is_empty());

  // A signed file that is no program: the install fails, the program keeps running and
  // the downloaded update stays ready for another try.
  releases.publish_signed("not a program, no #! line");
  // The new file has a new signature, so the description has to be fetched again; the old one
  // belongs to the previous installer.
  checked = check_for_update(settings, program, 15s, never_cancelled);
  ASSERT_TRUE(checked.ok() && checked.value());
  downloaded = download_update(
      *checked.value(), settings, program, 60s, [](const DownloadEvent&) {}, cancellation);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  host::Status installed = install_update(*checked.value(), downloaded.value(), settings, program, true);
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("could not be started"), std::string::npos) << installed.error();
  EXPECT_TRUE(exit_codes.empty());
  EXPECT_TRUE(std::filesystem::exists(downloaded.value().package));
}

}  // namespace
}  // namespace velmo::updater
