// The desktop framework on GTK 3 and WebKitGTK 4.1: build, run loop, set-up phase,
// windows and plugin registration.
#include "framework/application.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/application_parts.hpp"
#include "framework/builtin_groups.hpp"
#include "framework/fatal.hpp"
#include "platform/linux/app_window.hpp"
#include "platform/linux/asset_scheme.hpp"
#include "platform/linux/automation.hpp"
#include "platform/linux/backend_trust.hpp"
#include "platform/linux/compositing.hpp"
#include "platform/linux/main_thread.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::host {

// Holds the application's state and takes it from build to process exit. Build prepares the GTK
// runtime, web context and built-in groups; run then queues the set-up phase and enters the loop,
// where windows are opened, the setup hook is called and ready is reported. Closing the last
// window, a set-up failure or a call to exit stops the loop, and run decides from the recorded
// state how the process ends. Callbacks keep plain pointers to this object, so it must stay at one
// address while the loop runs.
struct Application::Impl final : WindowDirectory {
  Impl(manifest::ApplicationManifest built, CommandHandler handler, SetupHook hook)
      : manifest(std::move(built)), router(manifest.permissions, handler), setup_hook(hook) {}
  // Windows go first, while the web context, the router and the manifest they were created with
  // still exist.
  ~Impl() override {
    windows.clear();
    if (web_context) g_object_unref(web_context);
  }

  std::optional<std::string> window_title(std::string_view label) const override {
    for (const auto& window : windows) {
      if (window->label() == label) return window->title();
    }
    return std::nullopt;
  }

  // Must stay above router, which keeps a reference to its permissions. Members are destroyed in
  // reverse, so the router and its groups also go before the resources those groups were given.
  manifest::ApplicationManifest manifest;
  ResourceTable resources;
  CommandRouter router;
  SetupHook setup_hook;
  std::string asset_origin{manifest::build_settings::asset_origin};
  WebKitWebContext* web_context = nullptr;
  std::shared_future<std::string> gl_renderer;
  std::future<GTlsCertificate*> backend_certificate;
  std::vector<std::unique_ptr<AppWindow>> windows;
  EventCallback callback = nullptr;
  int exit_code = 0;
  std::optional<std::string> setup_failure;
};

namespace {

WebKitWebContext* create_web_context(Application::Impl& impl) {
  // Site data (local storage and the like) lives under the application's identifier.
  const std::string& id = impl.manifest.configuration.identifier;
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager.
  g_object_unref(data);
  g_free(data_dir);
  g_free(cache_dir);

  register_asset_scheme(context, *impl.manifest.assets, impl.asset_origin);
  // No window exists yet, so the list is read at the time of the call: null while it is empty,
  // otherwise the earliest opened window that remains.
  allow_automation(context, [&impl]() -> WebKitWebView* {
    return impl.windows.empty() ? nullptr : impl.windows.front()->web_view();
  });
  return context;
}

// Only records the text and stops the loop; run reports it once gtk_main has returned.
void fail_setup(Application::Impl& impl, std::string text) {
  impl.setup_failure = std::move(text);
  gtk_main_quit();
}

// The user closed a window (run once its signal has returned); the loop ends with the
// last one.
void close_window(Application& app, Application::Impl& impl, const std::string& label) {
  // Erased before the callback, so a title lookup made there no longer finds the window. The
  // callback also comes before the quit, so the last window's closing is still reported.
  std::erase_if(impl.windows, [&](const auto& window) { return window->label() == label; });
  impl.callback(app, RunEvent::window_closed);
  if (impl.windows.empty()) gtk_main_quit();
}

// An idle source carries a single pointer, so both go together. The object sits on run's stack,
// which lasts as long as gtk_main.
struct StartArgs {
  Application* app;
  Application::Impl* impl;
};

// The set-up phase, once the loop is ready.
gboolean start(gpointer data) {
  Application* app = static_cast<StartArgs*>(data)->app;
  Application::Impl* impl = static_cast<StartArgs*>(data)->impl;
  // Blocks until the renderer probe taken in build has its result, since the policy must be known
  // before the first web view is created.
  const auto acceleration = acceleration_policy_for(impl->gl_renderer.get());
  for (const manifest::WindowDefinition& definition : impl->manifest.configuration.app.windows) {
    if (!definition.create) continue;
    auto on_closed = [app, impl, label = definition.label] {
      // Erasing the window directly would destroy it, and the very closure being called, inside
      // its own delete-event handler. The label is copied for the same reason.
      run_when_idle([app, impl, label] { close_window(*app, *impl, label); });
    };
    const auto& icon = impl->manifest.default_window_icon;
    const WindowServices services{impl->web_context, &impl->router, impl->asset_origin, on_closed,
                                  icon ? &*icon : nullptr, acceleration};
    auto window = AppWindow::create(definition, services);
    if (!window) {
      fail_setup(*impl, window.error());
      return G_SOURCE_REMOVE;
    }
    impl->windows.push_back(std::move(window).value());
  }
  // The page reaches the backend only after this returns to the loop.
  trust_backend_certificate(impl->web_context, impl->backend_certificate.get());
  impl->manifest.assets->on_start();
  // The hook finds the windows already in place. If it fails, ready is not reported.
  if (const Status hooked = impl->setup_hook(*app); !hooked) {
    fail_setup(*impl, "error encountered during setup hook: " + hooked.error());
    return G_SOURCE_REMOVE;
  }
  impl->callback(*app, RunEvent::ready);
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::unique_ptr<Application>> ApplicationBuilder::build(manifest::ApplicationManifest manifest) {
  // Checked first because create_web_context dereferences the provider.
  if (!manifest.assets) return fail("the manifest has no asset provider");
  auto impl = std::make_unique<Application::Impl>(std::move(manifest), handler_, hook_);
  if (!on_process_first_thread()) return fail("the window runtime can only be created on the process's first thread");
  impl->gl_renderer = probe_gl_renderer();
  impl->backend_certificate = read_backend_certificate();
  g_set_prgname(std::string(impl->manifest.package_info.package_name).c_str());
  g_set_application_name(impl->manifest.configuration.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("the window runtime could not open a display");
  impl->web_context = create_web_context(*impl);
  // The groups receive references into *impl. They stay good when the pointer is moved into the
  // Application, as the object itself does not move.
  for (auto& group : make_builtin_groups(*impl, impl->resources)) {
    if (Status added = impl->router.add_group(std::move(group)); !added) return Failure{added.error()};
  }
  // Channels need nothing more: every web view's bridge carries its own.
  return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() = default;

const manifest::ApplicationManifest& Application::manifest() const { return impl_->manifest; }

// Does not return: it ends in fatal_exit or std::exit.
void Application::run(EventCallback callback) {
  impl_->callback = callback;
  StartArgs args{this, impl_.get()};
  // Queued rather than called, so that a gtk_main_quit during set-up has a running loop to stop.
  g_idle_add(start, &args);
  gtk_main();
  // Tested before the exit event, so a failed set-up ends with code 101 and no exit callback.
  if (impl_->setup_failure) fatal_exit("main", "Failed to setup app: " + *impl_->setup_failure);
  impl_->callback(*this, RunEvent::exit);
  // Copied out because the reset below destroys the Impl that holds it.
  const int code = impl_->exit_code;
  impl_.reset();  // windows, plugins and the web context go before the process does
  std::fflush(nullptr);
  std::exit(code);
}

Status Application::register_plugin(std::unique_ptr<Plugin> plugin) {
  return register_plugin_with(impl_->router, impl_->manifest, impl_->resources, post_to_main_thread, std::move(plugin));
}

// Returns to its caller; the process ends later, in run. With several calls before that, the last
// code counts, and with none it stays 0.
void Application::exit(int code) {
  impl_->exit_code = code;
  gtk_main_quit();
}

}  // namespace velmo::host
