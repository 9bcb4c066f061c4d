// The command bridge, the asset scheme and the navigation lock in a real WebKitGTK
// web view, with the asset table made from tests/fixture-web.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "display_harness.hpp"
#include "framework/builtin_groups.hpp"
#include "platform/linux/app_window.hpp"
#include "platform/linux/asset_scheme.hpp"
#include "platform/linux/web_bridge.hpp"
#include "session/secret_text.hpp"
#include "test_commands.hpp"

namespace velmo::manifest {
// Runs page script in real web views and checks what the host answers, serves and refuses. The
// fixture joins a permission table, a command router and the asset scheme, then opens either the
// application window with its navigation lock or a bare view that has only the bridge. A second
// scheme counts the requests that reach it, and a signal hook records navigation decisions, so a
// refused address can be told from one never tried. The last tests call the navigation and asset
// checks directly, without a view.
AssetTable host_fixture_asset_table() noexcept;
}

namespace velmo::host {
namespace {

using testing::run_page_script;
using testing::spin_until;
using testing::wait_for_load;
using Json = nlohmann::json;

constexpr const char* asset_origin = VELMO_ASSET_ORIGIN_FOR_TESTS;

// Sends three messages on the channel it is given, then resolves.
class ProbeGroup final : public CommandGroup {
 public:
  std::string_view name() const override { return "probe"; }
  bool handle(std::string_view command, PageCall& call) override {
    // Returning false leaves the call unanswered, so an unknown command must not touch the
    // responder.
    if (command != "emit") return false;
    // Fails when the argument is missing or is not a channel; the error text is passed on as the
    // rejection.
    auto channel = channel_argument(call, "onEvent");
    if (!channel) {
      call.responder.reject(channel.error());
      return true;
    }
    // The messages and the reply are separate deliveries, so the page waits for the third message
    // as well as for the reply.
    for (int n = 1; n <= 3; ++n) channel.value().send({{"n", n}});
    call.responder.resolve("sent");
    return true;
  }
};

class WebViewBridge : public ::testing::Test, public WindowDirectory {
 protected:
  // gtk_init_check reports a missing display as false, where gtk_init would end the process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (xvfb-run)"; }

  // Members are initialised in declaration order, not in the order of this list, so table has to
  // stay declared before router, which is built from it.
  WebViewBridge()
      : table(testing::main_window_permission_table()),
        router(table, testing::test_session_handler),
        assets(manifest::host_fixture_asset_table()),
        context(webkit_web_context_new_ephemeral()) {
    // The store is shared by the whole process, so a token saved by an earlier test is dropped
    // here.
    testing::test_credential_store() = MemoryCredentialStore();
    // Added after the router was built, so the grant counts only if the router reads this table
    // and not a copy taken earlier.
    table.granted_commands["plugin:probe|emit"] = {manifest::ResolvedCommand{std::nullopt, {"main"}, {}, {}}};
    // The fixture passes itself as the window directory, so plugin:window|title is answered by
    // window_title below.
    for (auto& group : make_builtin_groups(*this, resources)) EXPECT_TRUE(router.add_group(std::move(group)).ok());
    EXPECT_TRUE(router.add_group(std::make_unique<ProbeGroup>()).ok());
    // Both schemes are registered on the context before a view that uses it exists, so no load can
    // start without them.
    register_asset_scheme(context, assets, asset_origin);
    webkit_web_context_register_uri_scheme(context, "velmo-probe", answer_probe, this, nullptr);
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));  // its signals exist once the class does
    // The hook belongs to the signal and not to one view, so it sees the bare view and the
    // application window alike.
    decide_hook = g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, record_decision,
                                             this, nullptr);
  }
  ~WebViewBridge() override {
    // The hook holds a pointer to this fixture and would otherwise stay installed for the next
    // test's views.
    g_signal_remove_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), decide_hook);
    // Reset by hand because members are destroyed only after this body, which would be after the
    // context is released.
    window.reset();
    // Destroying the top-level window also destroys the view inside it. The pointer is null if a
    // test has already done so.
    if (bare_view) gtk_widget_destroy(bare_window);
    g_object_unref(context);
  }

  std::optional<std::string> window_title(std::string_view label) const override {
    // No window yet or another label gives nullopt, so a title is reported only for the window
    // that is open.
    if (window && label == window->label()) return window->title();
    return std::nullopt;
  }

  // The main window, showing the fixture's beta/index.html.
  WebKitWebView* open_window() {
    manifest::WindowDefinition definition;
    definition.url = {manifest::WindowUrl::Kind::app, "beta/index.html"};
    definition.title = "Velmo";
    auto created = AppWindow::create(definition, {context, &router, asset_origin, [] {}, nullptr, std::nullopt});
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    if (!created.ok()) return nullptr;
    window = std::move(created).value();
    // Callers get the view only once the page has loaded, so scripts can rely on the fixture page
    // being there.
    EXPECT_TRUE(wait_for_load(window->web_view()));
    return window->web_view();
  }

  // A web view with the bridge but no navigation lock, showing `html` as if served from `base`.
  WebKitWebView* open_bare_view(const char* html, const char* base) {
    // Carries the same main label as the application window, so a refusal in this view comes from
    // the page's origin and not from its label.
    WebKitUserContentManager* content = make_bridge_content_manager({"main", "main", asset_origin, &router});
    // The context and the content manager can only be set while the view is being constructed.
    bare_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, nullptr));
    bind_bridge_view(content, bare_view);
    // The view keeps its own reference, so the one from creation is given up.
    g_object_unref(content);
    bare_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(bare_window), GTK_WIDGET(bare_view));
    gtk_widget_show_all(bare_window);
    // The HTML comes from memory and the base only sets the page's address and origin, so no
    // server has to exist there.
    webkit_web_view_load_html(bare_view, html, base);
    EXPECT_TRUE(wait_for_load(bare_view));
    return bare_view;
  }

  // A second origin that counts how often it is asked for anything.
  static void answer_probe(WebKitURISchemeRequest* request, gpointer self) {
    ++static_cast<WebViewBridge*>(self)->probe_requests;
    // Static because the stream does not copy the data and may be read after this function
    // returns. The length leaves out the closing NUL.
    static const char page[] = "<p>probe</p>";
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
  }

  // Every navigation a web view decides on, seen before any handler can stop it.
  static gboolean record_decision(GSignalInvocationHint*, guint, const GValue* params, gpointer self) {
    // The first parameter of a signal is the emitting object; the policy decision is the second.
    auto* decision = WEBKIT_POLICY_DECISION(g_value_get_object(&params[1]));
    // Response decisions go through the same signal and are skipped, since they do not start a
    // navigation.
    if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      static_cast<WebViewBridge*>(self)->decided.emplace_back(
          webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    }
    // TRUE keeps the hook installed; FALSE would remove it after the first decision.
    return TRUE;
  }

  // Counts requests that reached the scheme handler, while decided below also lists navigations
  // that were then refused.
  int probe_requests = 0;
  std::vector<std::string> decided;
  gulong decide_hook = 0;
  manifest::PermissionTable table;
  ResourceTable resources;
  CommandRouter router;
  manifest::EmbeddedAssetProvider assets;
  WebKitWebContext* context;
  // Null until open_window succeeds, which window_title allows for.
  std::unique_ptr<AppWindow> window;
  WebKitWebView* bare_view = nullptr;
  GtkWidget* bare_window = nullptr;
};

TEST_F(WebViewBridge, PageOnTheAssetOriginReachesTheHostCommands) {
  WebKitWebView* view = open_window();
  ASSERT_TRUE(view);
  // settle turns each promise into an object with value or error, so an expected rejection becomes
  // data and does not end the script.
  const Json answers = run_page_script(view, R"(
    const out = { origin: location.origin, script: window.fixtureScriptRan === true };
    const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
    out.save = await settle(VelmoBridge.invoke('velmo_session_save', { token: 'a'.repeat(40) }));
    out.get = await settle(VelmoBridge.invoke('velmo_session_get'));
    out.title = await settle(VelmoBridge.invoke('plugin:window|title'));
    out.invalid = await settle(VelmoBridge.invoke('velmo_session_save', { token: 'a'.repeat(40) + '=' }));
    out.wrongCase = await settle(VelmoBridge.invoke('Velmo_session_get'));
    out.notGranted = await settle(VelmoBridge.invoke('plugin:window|close'));
    out.noGroup = await settle(VelmoBridge.invoke('plugin:updater|check'));
    return out;)");
  // The failures come from different stages. Velmo_session_get is no known command, window|close
  // is known but not granted, and updater|check passes the permission check but has no group
  // behind it, since the fixture adds none. The invalid token reaches the session handler and gets
  // that command's own text.
  EXPECT_EQ(answers, (Json{{"origin", asset_origin},
                           {"script", true},
                           {"save", {{"value", nullptr}}},
                           {"get", {{"value", std::string(40, 'a')}}},
                           {"title", {{"value", "Velmo"}}},
                           {"invalid", {{"error", "Invalid Velmo session token"}}},
                           {"wrongCase", {{"error", "Command Velmo_session_get not found"}}},
                           {"notGranted", {{"error", "Command plugin:window|close not allowed by ACL"}}},
                           {"noGroup", {{"error", "plugin updater not found"}}}}));
}

TEST_F(WebViewBridge, PagesOfOtherOriginsAreRefusedTheSessionCommands) {
  const std::string kept(48, 'k');
  // Planted directly in the store, so get and clear would both have something to act on if they
  // were let through.
  testing::test_credential_store().secrets[{"Velmo.Desktop", "current-session"}] = *utf8_to_utf16le(kept);
  for (const char* base : {"https://remote.example/page.html", "https://127.0.0.1:8443/"}) {
    SCOPED_TRACE(base);
    WebKitWebView* view = open_bare_view("<p>elsewhere</p>", base);
    const Json answers = run_page_script(view, R"(
      const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
      return [await settle(VelmoBridge.invoke('velmo_session_get')),
              await settle(VelmoBridge.invoke('velmo_session_clear'))];)");
    EXPECT_EQ(answers, (Json{{{"error", "Command velmo_session_get not allowed by ACL"}},
                             {{"error", "Command velmo_session_clear not allowed by ACL"}}}));
    // Destroys the view along with its window. The pointer is cleared so that the destructor does
    // not destroy the window a second time.
    gtk_widget_destroy(bare_window);
    bare_view = nullptr;
  }
  EXPECT_EQ(testing::test_credential_store().secrets.size(), 1u) << "the saved sign-in is untouched";
}

TEST_F(WebViewBridge, MalformedMessagesAreRejected) {
  WebKitWebView* view = open_window();
  ASSERT_TRUE(view);
  // Posts to the message handler directly, because VelmoBridge.invoke would build a well-formed
  // message. The three cases are text that is not JSON, args given as an array, and an object
  // posted where JSON text is expected.
  const Json answers = run_page_script(view, R"(
    const post = (m) => window.webkit.messageHandlers.velmo.postMessage(m).then(JSON.parse);
    return [await post('not json'), await post(JSON.stringify({ cmd: 'velmo_session_get', args: [] })),
            await post({ cmd: 'velmo_session_get' })];)");
  ASSERT_TRUE(answers.is_array()) << answers.dump();
  ASSERT_EQ(answers.size(), 3u);
  for (const Json& reply : answers) {
    EXPECT_EQ(reply["ok"], false);
    // rfind with position 0 finds a match only at the start, so this checks the prefix and leaves
    // the detail after it open.
    EXPECT_EQ(reply["error"].get<std::string>().rfind("Malformed bridge message: ", 0), 0u) << reply.dump();
  }
}

TEST_F(WebViewBridge, ChannelMessagesReachThePageInOrder) {
  WebKitWebView* view = open_window();
  ASSERT_TRUE(view);
  // The promise resolves on the third message, so the comparison sees the full list in order of
  // arrival. If a message were lost, the script would not finish and the spin guard would end the
  // wait.
  const Json answers = run_page_script(view, R"(
    const received = [];
    let all;
    const done = new Promise((resolve) => { all = resolve; });
    const channel = new VelmoBridge.Channel((message) => { received.push(message.n); if (received.length === 3) all(); });
    const reply = await VelmoBridge.invoke('plugin:probe|emit', { onEvent: channel });
    await done;
    return { reply, received };)");
  EXPECT_EQ(answers, (Json{{"reply", "sent"}, {"received", {1, 2, 3}}}));
}

TEST_F(WebViewBridge, AssetSchemeServesOnlyTheAssetOrigin) {
  WebKitWebView* view = open_window();
  ASSERT_TRUE(view);
  // The query string does not affect the lookup, and an unknown path gets the landing page. The
  // last fetch uses the right scheme with another host, which must fail even though the path
  // exists.
  const Json answers = run_page_script(view, R"(
    const script = await fetch('/beta/app.js?v=2');
    const landing = await fetch('/no/such/page');
    let elsewhere;
    try { await fetch('velmo://elsewhere/beta/app.js'); elsewhere = 'served'; } catch (e) { elsewhere = 'refused'; }
    return { status: script.status, type: script.headers.get('content-type'), body: await script.text(),
             landing: (await landing.text()).includes('landing'), elsewhere };)");
  EXPECT_EQ(answers, (Json{{"status", 200},
                           {"type", "text/javascript"},
                           {"body", "window.fixtureScriptRan = true;\n"},
                           {"landing", true},
                           {"elsewhere", "refused"}}));
}

TEST_F(WebViewBridge, WindowRefusesNavigationAwayFromTheAssetOrigin) {
  // Without the lock, a frame of another origin does load: the probe scheme sees it.
  run_page_script(open_bare_view("<p>unlocked</p>", "velmo://localhost/beta/index.html"),
                  "const f = document.createElement('iframe'); f.src = 'velmo-probe://other/frame'; "
                  "document.body.appendChild(f); return null;");
  // Sets the baseline: the probe scheme works and has been asked once, so an unchanged count later
  // means the lock stopped the rest.
  ASSERT_TRUE(spin_until([&] { return probe_requests == 1; }));

  WebKitWebView* view = open_window();
  ASSERT_TRUE(view);
  const std::string page = webkit_web_view_get_uri(view);
  // The window.open address is not in this list, because that attempt is judged by its null
  // result.
  const std::vector<std::string> refused = {"velmo-probe://other/frame", "data:text/html,<p>x</p>",
                                            "https://example.com/", "velmo-probe://other/page"};
  const Json opened = run_page_script(view, R"(
    for (const src of ['velmo-probe://other/frame', 'data:text/html,<p>x</p>', 'https://example.com/']) {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.appendChild(frame);
    }
    const opened = window.open('velmo-probe://other/window');
    location.href = 'velmo-probe://other/page';
    return opened;)");
  EXPECT_EQ(opened, nullptr) << "no second window opens";
  // Decisions arrive after the script has returned and in no fixed order, so the loop runs until
  // each address has been seen somewhere in the record.
  const auto all_decided = [&] {
    return std::all_of(refused.begin(), refused.end(), [&](const std::string& uri) {
      return std::find(decided.begin(), decided.end(), uri) != decided.end();
    });
  };
  ASSERT_TRUE(spin_until(all_decided)) << ::testing::PrintToString(decided);
  // Reading the address of a frame from another origin would throw, so getting about:blank three
  // times also shows that the frames never left the page's origin.
  const Json after = run_page_script(view, R"(
    return { href: location.href,
             frames: [...document.querySelectorAll('iframe')].map((f) => f.contentWindow.location.href) };)");
  EXPECT_EQ(after, (Json{{"href", page}, {"frames", {"about:blank", "about:blank", "about:blank"}}}));
  // The one request is the frame in the unlocked view.
  EXPECT_EQ(probe_requests, 1) << "no refused address was ever requested";
}

TEST(NavigationLock, AllowsOnlyTheAssetOriginAndInheritingFrames) {
  // Scheme and host are compared without regard to case. The same addresses are refused for a new
  // window, so the target alone can decide the answer.
  for (const char* uri : {"velmo://localhost/beta/index.html", "velmo://localhost/", "VELMO://LOCALHOST/x", "about:blank",
                          "about:srcdoc"}) {
    EXPECT_TRUE(navigation_allowed(uri, "velmo://localhost", NavigationTarget::this_view)) << uri;
    EXPECT_FALSE(navigation_allowed(uri, "velmo://localhost", NavigationTarget::new_window)) << uri;
  }
  // Near misses of the origin: another scheme, a longer host that starts with the right one, user
  // information before the host, and a different host. Of the about: addresses, only the two
  // listed above pass.
  for (const char* uri : {"https://localhost/", "velmo://localhost.example/", "velmo://user@localhost/", "velmo://other/",
                          "data:text/html,x", "about:config", "file:///etc/passwd", "javascript:alert(1)", ""}) {
    EXPECT_FALSE(navigation_allowed(uri, "velmo://localhost", NavigationTarget::this_view)) << uri;
  }
}

// An http asset origin (the Windows program's) is held to its own scheme: the permission
// check's folding of http and https does not reach what the window shows or serves.
TEST(NavigationLock, AnHttpAssetOriginIsNotReachedOverHttps) {
  const manifest::EmbeddedAssetProvider assets(manifest::host_fixture_asset_table());
  EXPECT_TRUE(navigation_allowed("http://velmo.localhost/beta/", "http://velmo.localhost", NavigationTarget::this_view));
  // The http and https requests name the same host and an existing path, so the scheme alone
  // explains the different answers.
  EXPECT_TRUE(answer_asset_request(assets, "http://velmo.localhost", "http://velmo.localhost/beta/index.html"));
  EXPECT_FALSE(navigation_allowed("https://velmo.localhost/beta/", "http://velmo.localhost", NavigationTarget::this_view));
  EXPECT_FALSE(answer_asset_request(assets, "http://velmo.localhost", "https://velmo.localhost/beta/index.html"));
}

}  // namespace
}  // namespace velmo::host
