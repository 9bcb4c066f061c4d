// Dispatch of page calls through the resolved permission table to the session
// commands, the built-in groups and plugins, with every refusal's text.
#include "framework/command_router.hpp"

#include <gtest/gtest.h>

#include "call_probe.hpp"
#include "framework/builtin_groups.hpp"
#include "session/secret_text.hpp"
#include "test_commands.hpp"

namespace velmo::host {
namespace {

using testing::CallProbe;
using testing::test_credential_store;
using Json = nlohmann::json;

class OneWindow final : public WindowDirectory {
 public:
  std::optional<std::string> window_title(std::string_view label) const override {
    return label == "main" ? std::optional<std::string>("Velmo") : std::nullopt;
  }
};

// A plugin with one command.
class EchoPlugin final : public Plugin {
 public:
  // Takes the name that "plugin:updater|check" addresses, a command the permission table already
  // grants to the main window.
  std::string_view name() const override { return "updater"; }
  Status initialize(PluginContext) override { return Status::success(); }
  bool handle(std::string_view command, PageCall& call) override {
    // False leaves the call unanswered, and the router then rejects it with "Command install not
    // found" or the like.
    if (command != "check") return false;
    call.responder.resolve("checked");
    return true;
  }
};

class CommandRouting : public ::testing::Test {
 protected:
  CommandRouting() : table(testing::main_window_permission_table()), router(table, testing::test_session_handler) {
    // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be used
    // in a constructor.
    for (auto& group : make_builtin_groups(windows, resources)) EXPECT_TRUE(router.add_group(std::move(group)).ok());
    // The store is shared by the tests of this binary, so it is emptied here lest a token saved by
    // one test show up in the next.
    test_credential_store() = MemoryCredentialStore();
  }

  // Sends one call through the router and returns the probe holding its answer. The probe shares
  // its reply slot with the responder, so the answer stays readable after the return. The tests
  // read it at once, which needs commands that answer before dispatch returns.
  CallProbe dispatch(std::string name, Json args = Json::object(),
                     manifest::CallerOrigin origin = manifest::CallerOrigin::local(), std::string window = "main") {
    CallProbe probe(std::move(name), std::move(args), std::move(origin));
    // The probe starts out as window "main". Its page address stays the local one even for a
    // remote origin, so the remote refusals rest on the origin value.
    probe.call.caller.window_label = window;
    probe.call.caller.webview_label = window;
    router.dispatch(probe.call);
    return probe;
  }

  // Members are destroyed in reverse order, so the router goes before the table, windows and
  // resources that it and its groups were made from.
  manifest::PermissionTable table;
  OneWindow windows;
  ResourceTable resources;
  CommandRouter router;
};

const manifest::CallerOrigin remote = manifest::CallerOrigin::remote("https://127.0.0.1:8443/beta/index.html");

TEST_F(CommandRouting, SessionCommandsReachTheHandlerOnlyFromTheAssetOrigin) {
  // 40 bytes is the shortest token the session commands accept.
  const std::string token(40, 't');
  EXPECT_TRUE(dispatch("velmo_session_save", {{"token", token}}).resolved());
  EXPECT_EQ(dispatch("velmo_session_get").payload(), token);
  // The braces give JSON null for the arguments, not the default empty object; reading the session
  // works with either.
  EXPECT_EQ(dispatch("velmo_session_get", {}, manifest::CallerOrigin::local(), "other").payload(), token)
      << "the app's own commands are not checked against window labels";

  EXPECT_EQ(dispatch("velmo_session_get", {}, remote).rejection(), "Command velmo_session_get not allowed by ACL");
  // This token is well formed too, so the refusal can only come from the permission check and not
  // from the token check.
  EXPECT_EQ(dispatch("velmo_session_save", {{"token", std::string(40, 'r')}}, remote).rejection(),
            "Command velmo_session_save not allowed by ACL");
  EXPECT_EQ(dispatch("velmo_session_clear", {}, remote).rejection(), "Command velmo_session_clear not allowed by ACL");
  // The store keeps the token as UTF-16LE, 80 bytes for these 40 letters. A remote save let
  // through would have left the letter r here.
  EXPECT_EQ(test_credential_store().secrets.begin()->second, *utf8_to_utf16le(token)) << "remote calls changed nothing";
}

TEST_F(CommandRouting, EveryRefusalHasItsText) {
  struct Case {
    std::string name;
    std::string window;
    manifest::CallerOrigin origin;
    std::string rejection;
  };
  const auto local = manifest::CallerOrigin::local();
  // Names and window labels match exactly, so a capital letter or a trailing space is enough for a
  // refusal. A permission refusal quotes the full name, but once the group is found an unknown
  // command is named without its prefix: "plugin:app|version" gives "Command version not found".
  // The updater case passes the permission check and fails only because this test registers no
  // such plugin.
  const Case cases[] = {
      {"velmo_session_Get", "main", local, "Command velmo_session_Get not found"},
      {"velmo_session_get ", "main", local, "Command velmo_session_get  not found"},
      {"no_such_command", "main", local, "Command no_such_command not found"},
      {"plugin:window|close", "main", local, "Command plugin:window|close not allowed by ACL"},
      {"plugin:log|log", "main", local, "Command plugin:log|log not allowed by ACL"},
      {"plugin:window|title", "Main", local, "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", "main", remote, "Command plugin:window|title not allowed by ACL"},
      {"plugin:tray|new", "main", local, "plugin tray not found"},
      {"plugin:updater|check", "main", local, "plugin updater not found"},
      {"plugin:app|version", "main", local, "Command version not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dispatch(c.name, {}, c.origin, c.window).rejection(), c.rejection) << c.name << " from " << c.window;
  }
}

TEST_F(CommandRouting, GrantedGroupCommandsAreAnswered) {
  auto title = dispatch("plugin:window|title");
  EXPECT_TRUE(title.resolved()) << title.rejection();
  EXPECT_EQ(title.payload(), "Velmo");

  const auto id = resources.add(std::make_shared<Resource>());
  EXPECT_TRUE(dispatch("plugin:resources|close", {{"rid", id}}).resolved());
  EXPECT_EQ(resources.get(id), nullptr);
  // Closing is not repeatable: the first close removed the id, so the second is rejected.
  EXPECT_EQ(dispatch("plugin:resources|close", {{"rid", id}}).rejection(),
            "resource id " + std::to_string(id) + " is not open");
  // A number sent as text is not converted. Only the mention of the argument's name is checked,
  // and a call that resolved would fail here too, as its rejection text is empty.
  EXPECT_NE(dispatch("plugin:resources|close", {{"rid", "1"}}).rejection().find("rid"), std::string::npos);
}

TEST_F(CommandRouting, PluginsAnswerOnceRegistered) {
  ASSERT_TRUE(router.add_group(std::make_unique<EchoPlugin>()).ok());
  EXPECT_EQ(dispatch("plugin:updater|check").payload(), "checked");
  EXPECT_EQ(dispatch("plugin:updater|install").rejection(), "Command install not found");
  // Registering a plugin does not widen access: the remote page is still refused before the plugin
  // sees the call.
  EXPECT_EQ(dispatch("plugin:updater|check", {}, remote).rejection(), "Command plugin:updater|check not allowed by ACL");
  // A second group under a name already taken is refused.
  const Status again = router.add_group(std::make_unique<EchoPlugin>());
  EXPECT_FALSE(again.ok());
}

}  // namespace
}  // namespace velmo::host
