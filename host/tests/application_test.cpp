// The framework's application on GTK: plugin registration with the manifest's plugin
// settings, the main thread's queue, and how the run loop ends the process.
#include "framework/application.hpp"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "display_harness.hpp"
#include "framework/main_thread.hpp"
#include "updater/plugin/updater_plugin.hpp"

namespace velmo::manifest {
AssetTable host_fixture_asset_table() noexcept;
}

namespace velmo::host {
namespace {

using ::testing::ExitedWithCode;

manifest::ApplicationManifest fixture_manifest() {
  return manifest::build_application_manifest(manifest::host_fixture_asset_table());
}

std::unique_ptr<Application> build_application(SetupHook hook = nullptr,
                                               manifest::ApplicationManifest manifest = fixture_manifest()) {
  ApplicationBuilder builder;
  if (hook) builder.setup_hook(hook);
  auto app = builder.build(std::move(manifest));
  EXPECT_TRUE(app.ok()) << (app.ok() ? "" : app.error());
  return app.ok() ? std::move(app).value() : nullptr;
}

// Records the settings it is given; fails its initialisation when told to.
class SettingsProbe final : public Plugin {
 public:
  SettingsProbe(std::string name, nlohmann::json* seen, Status outcome = Status::success())
      : name_(std::move(name)), seen_(seen), outcome_(std::move(outcome)) {}
  std::string_view name() const override { return name_; }
  Status initialize(PluginContext context) override {
    *seen_ = context.settings;
    return outcome_;
  }
  bool handle(std::string_view, PageCall&) override { return false; }

 private:
  std::string name_;
  nlohmann::json* seen_;
  Status outcome_;
};

class PluginRegistration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (xvfb-run)"; }
};

TEST_F(PluginRegistration, PluginIsInitialisedWithItsOwnSection) {
  auto app = build_application();
  ASSERT_TRUE(app);
  nlohmann::json seen;
  ASSERT_TRUE(app->register_plugin(std::make_unique<SettingsProbe>("updater", &seen)).ok());
  EXPECT_EQ(seen, app->manifest().configuration.plugins.at("updater"));
  EXPECT_TRUE(seen.contains("pubkey"));

  ASSERT_TRUE(app->register_plugin(std::make_unique<SettingsProbe>("other", &seen)).ok());
  EXPECT_TRUE(seen.is_null()) << "a plugin without a section gets null";
}

TEST_F(PluginRegistration, RegistrationErrors) {
  auto app = build_application();
  ASSERT_TRUE(app);
  nlohmann::json seen;
  const Status refused = app->register_plugin(
      std::make_unique<SettingsProbe>("updater", &seen, fail("updater settings: \"pubkey\" is missing")));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "updater settings: \"pubkey\" is missing") << "the plugin's error, unchanged";
  EXPECT_TRUE(app->register_plugin(std::make_unique<SettingsProbe>("updater", &seen)).ok())
      << "a refused plugin is not registered";

  for (const char* taken : {"updater", "window", "resources"}) {
    const Status again = app->register_plugin(std::make_unique<SettingsProbe>(taken, &seen));
    ASSERT_FALSE(again.ok()) << taken;
    EXPECT_EQ(again.error(), "plugin " + std::string(taken) + " is already registered");
  }
}

// No loop holds the main context before the loop runs or after it ended; a task posted from
// another thread then still waits for the main thread.
TEST(MainThreadQueue, TaskPostedFromAnotherThreadRunsOnTheMainThread) {
  std::optional<std::thread::id> ran_on;
  std::thread([&] { post_to_main_thread([&] { ran_on = std::this_thread::get_id(); }); }).join();
  EXPECT_FALSE(ran_on.has_value()) << "it ran on the posting thread";
  ASSERT_TRUE(testing::spin_until([&] { return ran_on.has_value(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

class RunLoopDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void print_event(Application&, RunEvent event) {
  static const char* names[] = {"ready", "window_closed", "exit"};
  std::fprintf(stderr, "event %s\n", names[static_cast<int>(event)]);
}

// As the user does, through the window manager.
void close_every_window() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) gtk_window_close(GTK_WINDOW(w->data));
  g_list_free(windows);
}

Status close_every_window_later(Application&) {
  run_when_idle(close_every_window);
  return Status::success();
}

// A plugin that asks for the end of the program while it is being registered.
class ExitingPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "exiting"; }
  Status initialize(PluginContext context) override {
    std::fputs("exiting\n", stderr);
    context.exit_process(7);
    return Status::success();
  }
  bool handle(std::string_view, PageCall&) override { return false; }
};

Status register_exiting_plugin(Application& app) { return app.register_plugin(std::make_unique<ExitingPlugin>()); }

TEST_F(RunLoopDeathTest, ClosingTheLastWindowEndsTheProcessWithCodeZero) {
  EXPECT_EXIT(build_application(close_every_window_later)->run(print_event), ExitedWithCode(0),
              "event ready\nevent window_closed\nevent exit\n$");
}

// A loopback port that takes connections and never answers them, as a backend that holds
// an update check's answer; the connection it took is kept open.
int silent_listener = -1;

std::string listen_silently() {
  silent_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* named = reinterpret_cast<sockaddr*>(&address);
  if (silent_listener < 0 || bind(silent_listener, named, length) != 0 || listen(silent_listener, 4) != 0 ||
      getsockname(silent_listener, named, &length) != 0) {
    std::perror("the silent server");
    std::abort();
  }
  return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/desktop/update";
}

// Once the page has loaded, it asks for an update check that may wait a day.
void check_for_updates_when_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* check = "VelmoBridge.invoke('plugin:updater|check', {timeout: 24 * 3600 * 1000}); null;";
  webkit_web_view_evaluate_javascript(view, check, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The page asks for an update check; once the backend has it, the user closes the window.
Status check_for_updates_and_close_while_waiting(Application& app) {
  if (Status registered = app.register_plugin(std::make_unique<updater::UpdaterPlugin>()); !registered) {
    return registered;
  }
  g_unix_fd_add(
      silent_listener, G_IO_IN,
      [](int listener, GIOCondition, gpointer) -> gboolean {
        accept(listener, nullptr, nullptr);
        std::fputs("the update check waits for the backend\n", stderr);
        close_every_window();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(windows->data)));
  g_list_free(windows);
  g_signal_connect(view, "load-changed", G_CALLBACK(check_for_updates_when_loaded), nullptr);
  return Status::success();
}

// The check is cancelled: the ending program does not wait out its time limit.
TEST_F(RunLoopDeathTest, ClosingTheWindowDuringAnUpdateCheckEndsTheProcessWithCodeZero) {
  EXPECT_EXIT(
      {
        manifest::ApplicationManifest manifest = fixture_manifest();
        manifest.configuration.plugins.at("updater")["endpoints"] = {listen_silently()};
        build_application(check_for_updates_and_close_while_waiting, std::move(manifest))->run(print_event);
      },
      ExitedWithCode(0), "event ready\nthe update check waits for the backend\nevent window_closed\nevent exit\n$");
}

// At once: the loop never reports its end.
TEST_F(RunLoopDeathTest, PluginCanEndTheProcessAtOnceWithItsCode) {
  EXPECT_EXIT(build_application(register_exiting_plugin)->run(print_event), ExitedWithCode(7), "exiting\n$");
}

// Prints how the main window's icon compares with the manifest's default window icon,
// then closes every window.
Status print_window_icon(Application& app) {
  const auto& expected = app.manifest().default_window_icon;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(w->data));
    if (!icon || g_strcmp0(gtk_window_get_title(GTK_WINDOW(w->data)), "Velmo") != 0) continue;
    const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
    bool same = expected && gdk_pixbuf_get_n_channels(icon) == 4 && width == static_cast<int>(expected->width) &&
                height == static_cast<int>(expected->height);
    for (int y = 0; same && y < height; ++y) {
      const guchar* row = gdk_pixbuf_read_pixels(icon) + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(icon);
      same = std::equal(row, row + width * 4, expected->rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    std::fprintf(stderr, "icon %dx%d %s\n", width, height, same ? "is the default window icon" : "differs");
  }
  g_list_free(windows);
  return close_every_window_later(app);
}

TEST_F(RunLoopDeathTest, MainWindowShowsTheDefaultWindowIcon) {
  EXPECT_EXIT(build_application(print_window_icon)->run(print_event), ExitedWithCode(0),
              "icon 32x32 is the default window icon\nevent ready\n");
}

}  // namespace
}  // namespace velmo::host
