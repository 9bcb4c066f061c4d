// The whole Windows program under Wine, with the scripted web view in place of WebView2
// (velmo-scripted.exe): its start, the window "main" from the manifest, the web view's
// settings, the start page from the asset table, the navigation lock on the exact origin,
// the bridge with its permission checks, the session commands into the Credential
// Manager, what the window passes on to its web view, the backend certificate, and the
// failures that end the program with 101 from inside its loop, on its own thread or another.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "host_build_settings.hpp"
#include "program_report.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::host {
namespace {

using nlohmann::json;

constexpr const wchar_t* credential_target = L"current-session.Velmo.Desktop";

std::optional<std::u16string> saved_credential() {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(credential_target, CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  std::u16string text(reinterpret_cast<const char16_t*>(credential->CredentialBlob),
                      credential->CredentialBlobSize / 2);
  CredFree(credential);
  return text;
}

TEST(ProgramRun, OpensTheManifestWindowWithTheStartPageAndServesTheBridge) {
  CredDeleteW(credential_target, CRED_TYPE_GENERIC, 0);
  const std::string first_token = "first-" + std::string(40, 'a');
  const std::string kept_token = "kept-" + std::string(40, 'b');
  const std::string origin = "http://velmo.localhost";
  json from_remote = testing::page_call("velmo_session_get");
  from_remote["from"] = "https://example.com/";
  const json steps = json::array({
      {{"fetch", origin + "/beta/native-desktop.js"}},
      {{"fetch", "https://velmo.localhost/beta/native-desktop.js"}},
      {{"navigate", "https://example.com/"}},
      {{"navigate", "https://velmo.localhost/beta/index.html"}},
      {{"new_window", origin + "/beta/index.html"}},
      {{"post", "{\"cmd\":\"velmo_session_get\",\"args\":{}}"}},
      testing::page_call("plugin:window|title", {{"label", "main"}}),
      testing::page_call("velmo_session_save", {{"token", first_token}}),
      testing::page_call("velmo_session_get"),
      testing::page_call("velmo_session_clear"),
      testing::page_call("velmo_session_get"),
      testing::page_call("plugin:app|exit", {{"code", 3}}),
      from_remote,
      testing::page_call("velmo_session_save", {{"token", kept_token}}),
      {{"close", true}},
  });
  const auto run = testing::run_scripted_program(steps);
  ASSERT_TRUE(run.ended.finished);
  EXPECT_EQ(run.ended.exit_code, 0u) << run.ended.error_output;

  // The window "main" as the manifest defines it: 1240x800, at least 830x600.
  const auto windows = run.events("window");
  ASSERT_EQ(windows.size(), 1u) << run.ended.error_output;
  const json& window = windows[0];
  EXPECT_EQ(window["title"], "Velmo");
  EXPECT_EQ(window["client"], json({1240, 800}));
  EXPECT_TRUE(window["visible"]);
  EXPECT_TRUE(window["icon"]);
  const auto& outer = window["outer"];
  EXPECT_GE(window["min_track"][0].get<int>(), 830 + (outer[2].get<int>() - outer[0].get<int>()) - 1240);
  EXPECT_GE(window["min_track"][1].get<int>(), 600 + (outer[3].get<int>() - outer[1].get<int>()) - 800);

  // The web view's settings from the manifest, and the page's bridge on WebView2's transport.
  const auto settings = run.events("settings");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_TRUE(settings[0]["data_folder"].get<std::string>().ends_with("\\com.velmo.client")) << settings[0];
  EXPECT_FALSE(settings[0]["devtools"]);
  EXPECT_TRUE(settings[0]["scripts"]);
  EXPECT_TRUE(settings[0]["bridge_on_webview2"]);
  // It was given the client area before it loaded anything.
  ASSERT_FALSE(run.events("bounds").empty());
  EXPECT_EQ(run.events("bounds")[0]["rect"], json({0, 0, 1240, 800}));

  // The start page first, from the table under the asset origin; another site, and the
  // asset origin's host over https, are refused, and so is every new window.
  const auto navigations = run.events("navigate");
  ASSERT_EQ(navigations.size(), 3u);
  EXPECT_EQ(navigations[0]["url"], origin + "/beta/index.html");
  EXPECT_TRUE(navigations[0]["allowed"]);
  EXPECT_EQ(navigations[0]["status"], 200);
  EXPECT_EQ(navigations[0]["type"], "text/html");
  EXPECT_NE(navigations[0]["head"].get<std::string>().find("<html"), std::string::npos);
  EXPECT_FALSE(navigations[1]["allowed"]);
  EXPECT_FALSE(navigations[1].contains("status"));
  EXPECT_FALSE(navigations[2]["allowed"]);
  EXPECT_FALSE(navigations[2].contains("status"));
  ASSERT_EQ(run.events("new_window").size(), 1u);
  EXPECT_FALSE(run.events("new_window")[0]["allowed"]);
  const auto fetched = run.events("fetch");
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[0]["status"], 200);
  EXPECT_EQ(fetched[0]["type"], "text/javascript");
  EXPECT_FALSE(fetched[1].contains("status"));

  // The bridge: a built-in group, the session commands, and the permission table; each
  // reply carries its message's number, and a message without one gets no reply.
  const auto replies = run.events("reply");
  ASSERT_EQ(replies.size(), 8u);
  for (const json& reply : replies) EXPECT_EQ(reply["number"], reply["sent_number"]);
  EXPECT_EQ(run.reply(0), json({{"ok", true}, {"value", "Velmo"}}));
  EXPECT_EQ(run.reply(1), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(run.reply(2), json({{"ok", true}, {"value", first_token}}));
  EXPECT_EQ(run.reply(3), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(run.reply(4), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(run.reply(5), json({{"ok", false}, {"error", "Command plugin:app|exit not allowed by ACL"}}));
  EXPECT_EQ(run.reply(6), json({{"ok", false}, {"error", "Command velmo_session_get not allowed by ACL"}}));
  EXPECT_EQ(run.reply(7), json({{"ok", true}, {"value", nullptr}}));

  EXPECT_EQ(run.report.back()["event"], "destroyed") << "the window's web view goes before the program ends";

  // The last sign-in stays in the Credential Manager after the program ended.
  EXPECT_EQ(saved_credential(), std::u16string(kept_token.begin(), kept_token.end()));
  CredDeleteW(credential_target, CRED_TYPE_GENERIC, 0);
}

TEST(ProgramRun, WindowChangesReachTheWebView) {
  const json steps = json::array({
      {{"window", "resize"}},
      {{"window", "move"}},
      {{"window", "minimize"}},
      {{"window", "restore"}},
      {{"window", "focus"}},
      {{"dpi", 144}},
      {{"close", true}},
  });
  const auto run = testing::run_scripted_program(steps);
  ASSERT_TRUE(run.ended.finished);
  EXPECT_EQ(run.ended.exit_code, 0u) << run.ended.error_output;

  // What the web view saw after each action, in order.
  std::map<std::string, std::vector<json>> seen;
  std::string action;
  for (const json& line : run.report) {
    if (line["event"] == "window_action") action = line["action"];
    else if (!action.empty()) seen[action].push_back(line);
  }
  const auto has = [&](const std::string& after, const json& event) {
    const auto& lines = seen[after];
    return std::find(lines.begin(), lines.end(), event) != lines.end();
  };
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const int client_width = 1000 - (frame.right - frame.left), client_height = 700 - (frame.bottom - frame.top);
  EXPECT_TRUE(has("resize", {{"event", "bounds"}, {"rect", {0, 0, client_width, client_height}}}))
      << json(seen["resize"]);
  EXPECT_TRUE(has("move", {{"event", "moved"}})) << json(seen["move"]);
  EXPECT_TRUE(has("minimize", {{"event", "visible"}, {"visible", false}})) << json(seen["minimize"]);
  EXPECT_TRUE(has("restore", {{"event", "visible"}, {"visible", true}})) << json(seen["restore"]);
  EXPECT_TRUE(has("focus", {{"event", "focus"}})) << json(seen["focus"]);

  // Made per-monitor aware, at 96 dpi here; at 144 dpi the window takes the system's
  // suggested size (the client area's, scaled, with the frame at that dpi), and its least
  // size grows with the scale.
  const auto windows = run.events("window");
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]["awareness"], DPI_AWARENESS_PER_MONITOR_AWARE);
  EXPECT_EQ(windows[0]["dpi"], 96);
  const json& scaled = windows[1];
  RECT suggested{0, 0, MulDiv(client_width, 144, 96), MulDiv(client_height, 144, 96)};
  AdjustWindowRectExForDpi(&suggested, WS_OVERLAPPEDWINDOW, FALSE, 0, 144);
  const json& outer = scaled["outer"];
  EXPECT_EQ(outer[2].get<int>() - outer[0].get<int>(), suggested.right - suggested.left) << scaled;
  EXPECT_EQ(outer[3].get<int>() - outer[1].get<int>(), suggested.bottom - suggested.top) << scaled;
  RECT least{0, 0, 1245, 900};
  AdjustWindowRectExForDpi(&least, WS_OVERLAPPEDWINDOW, FALSE, 0, 144);
  EXPECT_EQ(scaled["min_track"], json({least.right - least.left, least.bottom - least.top}));
}

TEST(ProgramRun, ExceptionInAReplyEndsTheProgramWith101) {
  json throwing = testing::page_call("velmo_session_get");
  throwing["throw"] = "the reply's handler failed";
  const auto run = testing::run_scripted_program(json::array({throwing, {{"close", true}}}));
  ASSERT_TRUE(run.ended.finished);
  EXPECT_EQ(run.ended.exit_code, 101u);
  // Standard error is a text stream: its line ends are CR LF.
  EXPECT_EQ(run.ended.error_output, "fatal error in thread 'main': the reply's handler failed\r\n");
  EXPECT_TRUE(run.events("close").empty()) << "nothing ran after it";
  EXPECT_TRUE(run.events("destroyed").empty()) << "nothing was unwound: the window and its web view stood to the end";
}

// On another thread, while the loop runs: the same end, with the report naming that thread.
TEST(ProgramRun, ExceptionOnAWorkerThreadEndsTheProgramWith101) {
  const auto run = testing::run_scripted_program(json::array({{{"worker_throws", "the worker's job failed"}}}));
  ASSERT_TRUE(run.ended.finished);
  EXPECT_EQ(run.ended.exit_code, 101u);
  EXPECT_EQ(run.ended.error_output, "fatal error in thread 'scripted-jobs': the worker's job failed\r\n");
  EXPECT_FALSE(run.events("worker_throws").empty());
  EXPECT_TRUE(run.events("destroyed").empty()) << "nothing was unwound";
}

TEST(ProgramRun, WebViewFailingAfterCreationIsAStartUpFailure) {
  const auto run = testing::run_scripted_program(json::array({{{"fail", "the web view's environment failed"}}}));
  ASSERT_TRUE(run.ended.finished);
  EXPECT_EQ(run.ended.exit_code, 101u);
  EXPECT_EQ(run.ended.error_output,
            "fatal error in thread 'main': Failed to setup app: the web view's environment failed\r\n");
}

// An exception in the host's answer to one of the web view's own callbacks ends the
// program there; none comes back into the web view. An allocation made to fail in each
// answer stands for any exception in it.
TEST(ProgramRun, ExceptionInAnAnswerToTheWebViewEndsTheProgramWith101) {
  const std::string backend(manifest::build_settings::backend_url);
  const json calls[] = {
      {{"navigate", "https://an-address-of-another-site.example/"}},
      {{"fetch", "http://velmo.localhost/beta/index.html"}},
      testing::page_call("plugin:window|title", {{"label", "main"}}),
      {{"certificate", {{"url", "wss://" + backend.substr(backend.find("://") + 3) + "/v1/live"},
                        {"pem", std::string(build_settings::backend_certificate_pem)}}}},
      {{"fail", "the web view's environment failed"}},
  };
  for (json call : calls) {
    call["out_of_memory"] = true;
    const auto run = testing::run_scripted_program(json::array({call, {{"close", true}}}));
    ASSERT_TRUE(run.ended.finished) << call;
    EXPECT_EQ(run.ended.exit_code, 101u) << call;
    EXPECT_EQ(run.ended.error_output, "fatal error in thread 'main': std::bad_alloc\r\n") << call;
    EXPECT_TRUE(run.events("unwound").empty()) << call << ": " << json(run.events("unwound"));
    EXPECT_TRUE(run.events("destroyed").empty()) << call << ": nothing was unwound";
  }
}

// The backend's own certificate, for the page's requests and its live connection to the
// backend's host and port, and for nothing else.
TEST(ProgramRun, TrustsOnlyTheBuildsBackendCertificateForTheBackend) {
  const std::string backend(manifest::build_settings::backend_url);
  const std::string pem(build_settings::backend_certificate_pem);
  ASSERT_FALSE(pem.empty()) << "a build for the loopback backend trusts its certificate";
  const std::string authority = backend.substr(backend.find("://") + 3);
  const std::string host = authority.substr(0, authority.rfind(':'));
  std::string crlf_pem;
  for (char c : pem) crlf_pem += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string other_pem = pem;
  other_pem[other_pem.find("-----END") - 10] ^= 1;
  const struct {
    std::string url;
    std::string pem;
    bool accepted;
  } cases[] = {
      {backend + "/v1/me", pem, true},
      {backend + "/v1/live", crlf_pem, true},
      {"wss://" + authority + "/v1/live?ticket=abc", pem, true},
      {"WSS://" + authority + "/v1/live", pem, true},
      {"https://example.com/", pem, false},
      {"wss://example.com/v1/live", pem, false},
      {"wss://" + host + ":1/v1/live", pem, false},
      {"https://" + host + ":1/v1/me", pem, false},
      {"ws://" + authority + "/v1/live", pem, false},
      {"http://" + authority + "/v1/me", pem, false},
      {"wss://user@" + authority + "/v1/live", pem, false},
      {backend + "/v1/me", other_pem, false},
      {"wss://" + authority + "/v1/live", other_pem, false},
      {backend + "/v1/me", "", false},
  };
  json steps = json::array();
  for (const auto& c : cases) steps.push_back({{"certificate", {{"url", c.url}, {"pem", c.pem}}}});
  steps.push_back({{"close", true}});
  const auto run = testing::run_scripted_program(steps);
  ASSERT_TRUE(run.ended.finished);
  const auto answers = run.events("certificate");
  ASSERT_EQ(answers.size(), std::size(cases)) << run.ended.error_output;
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i]["accepted"], cases[i].accepted) << answers[i];
}

}  // namespace
}  // namespace velmo::host
