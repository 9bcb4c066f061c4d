// The whole Windows program under Wine, with the scripted web view in place of WebView2
// (velmo-scripted.exe): its start, the window "main" from the manifest, the start page
// from the asset table, the navigation lock, the bridge with its permission checks, and
// the session commands into the Credential Manager.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <optional>

#include "program_report.hpp"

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
      {{"navigate", "https://example.com/"}},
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

  // The start page first, from the table under the asset origin; another site is refused.
  const auto navigations = run.events("navigate");
  ASSERT_EQ(navigations.size(), 2u);
  EXPECT_EQ(navigations[0]["url"], origin + "/beta/index.html");
  EXPECT_TRUE(navigations[0]["allowed"]);
  EXPECT_EQ(navigations[0]["status"], 200);
  EXPECT_EQ(navigations[0]["type"], "text/html");
  EXPECT_NE(navigations[0]["head"].get<std::string>().find("<html"), std::string::npos);
  EXPECT_FALSE(navigations[1]["allowed"]);
  EXPECT_FALSE(navigations[1].contains("status"));
  const auto fetched = run.events("fetch");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0]["status"], 200);
  EXPECT_EQ(fetched[0]["type"], "text/javascript");

  // The bridge: a built-in group, the session commands, and the permission table.
  ASSERT_EQ(run.events("reply").size(), 8u);
  EXPECT_EQ(run.reply(0), json({{"ok", true}, {"value", "Velmo"}}));
  EXPECT_EQ(run.reply(1), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(run.reply(2), json({{"ok", true}, {"value", first_token}}));
  EXPECT_EQ(run.reply(3), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(run.reply(4), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(run.reply(5), json({{"ok", false}, {"error", "Command plugin:app|exit not allowed by ACL"}}));
  EXPECT_EQ(run.reply(6), json({{"ok", false}, {"error", "Command velmo_session_get not allowed by ACL"}}));
  EXPECT_EQ(run.reply(7), json({{"ok", true}, {"value", nullptr}}));

  // The last sign-in stays in the Credential Manager after the program ended.
  EXPECT_EQ(saved_credential(), std::u16string(kept_token.begin(), kept_token.end()));
  CredDeleteW(credential_target, CRED_TYPE_GENERIC, 0);
}

}  // namespace
}  // namespace velmo::host
