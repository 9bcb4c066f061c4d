// The desktop framework on Win32: build, message loop, set-up phase, windows and
// plugin registration. The web view in each window comes from create_web_view
// (web_view_client.hpp).
#include "framework/application.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/application_parts.hpp"
#include "framework/builtin_groups.hpp"
#include "framework/fatal.hpp"
#include "platform/windows/app_window.hpp"
#include "platform/windows/main_thread.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::host {

// Builds an application, runs its message loop and takes it down again. The Impl made by build
// holds what router, windows and callback share; run posts start as a task and enters the loop, so
// windows and the set-up hook are made while the loop runs. A last closed window, exit and a
// failed set-up each end the loop through a quit message, and run then goes by setup_failure and
// exit_code. Building and running belong on the same thread, since a window's messages arrive on
// the thread that made it.
struct Application::Impl final : WindowDirectory {
  Impl(manifest::ApplicationManifest built, CommandHandler handler, SetupHook hook)
      : manifest(std::move(built)), router(manifest.permissions, handler), setup_hook(hook) {}
  ~Impl() override { windows.clear(); }

  std::optional<std::string> window_title(std::string_view label) const override {
    for (const auto& window : windows) {
      if (window->label() == label) return window->title();
    }
    return std::nullopt;
  }

  // Stands before router because members are built in this order and router takes its permissions
  // from here, not from the moved-from argument.
  manifest::ApplicationManifest manifest;
  ResourceTable resources;
  CommandRouter router;
  SetupHook setup_hook;
  std::string asset_origin{manifest::build_settings::asset_origin};
  std::vector<std::unique_ptr<AppWindow>> windows;
  EventCallback callback = nullptr;
  int exit_code = 0;
  std::optional<std::string> setup_failure;
};

namespace {

// Quitting does not stop the loop at once; run finds the text after it ends and goes to the fatal
// exit without sending the exit event.
void fail_setup(Application::Impl& impl, std::string text) {
  impl.setup_failure = std::move(text);
  PostQuitMessage(fatal_exit_code);
}

// The user closed a window (run once its message has been handled); the loop ends with
// the last one.
void close_window(Application& app, Application::Impl& impl, const std::string& label) {
  std::erase_if(impl.windows, [&](const auto& window) { return window->label() == label; });
  // The window has already left the list here. If the callback calls exit(3), the quit for the
  // last window carries 3 too.
  impl.callback(app, RunEvent::window_closed);
  if (impl.windows.empty()) PostQuitMessage(impl.exit_code);
}

// The set-up phase, once the loop runs.
void start(Application& app, Application::Impl& impl) {
  const auto& icon = impl.manifest.default_window_icon;
  for (const manifest::WindowDefinition& definition : impl.manifest.configuration.app.windows) {
    if (!definition.create) continue;
    // Erasing the window destroys it, so that is posted rather than done inside the window's own
    // message handling. The task runs later and therefore holds a copy of the label.
    auto on_closed = [&app, &impl, label = definition.label] {
      post_to_main_thread([&app, &impl, label] { close_window(app, impl, label); });
    };
    const WindowServices services{&impl.router, impl.manifest.assets.get(), impl.asset_origin, on_closed,
                                  icon ? &*icon : nullptr};
    auto window = AppWindow::create(definition, services);
    // The first failure ends set-up: no later window is tried, and neither the hook nor the ready
    // event runs.
    if (!window) return fail_setup(impl, window.error());
    impl.windows.push_back(std::move(window).value());
  }
  impl.manifest.assets->on_start();
  if (const Status hooked = impl.setup_hook(app); !hooked) {
    return fail_setup(impl, "error encountered during setup hook: " + hooked.error());
  }
  impl.callback(app, RunEvent::ready);
}

}  // namespace

Result<std::unique_ptr<Application>> ApplicationBuilder::build(manifest::ApplicationManifest manifest) {
  if (!manifest.assets) return fail("the manifest has no asset provider");
  if (!on_process_first_thread()) return fail("the window runtime can only be created on the process's first thread");
  auto impl = std::make_unique<Application::Impl>(std::move(manifest), handler_, hook_);
  if (Status queue = open_main_thread_queue(); !queue) return Failure{queue.error()};
  // The groups receive Impl as their window directory; it lives on the heap, so its address stays
  // the same when the pointer moves into Application.
  for (auto& group : make_builtin_groups(*impl, impl->resources)) {
    if (Status added = impl->router.add_group(std::move(group)); !added) return Failure{added.error()};
  }
  return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() = default;

const manifest::ApplicationManifest& Application::manifest() const { return impl_->manifest; }

void Application::run(EventCallback callback) {
  impl_->callback = callback;
  post_to_main_thread([this] { start(*this, *impl_); });
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (impl_->setup_failure) fatal_exit("main", "Failed to setup app: " + *impl_->setup_failure);
  impl_->callback(*this, RunEvent::exit);
  // Read after the exit event, so that a code set there through exit still counts, and before
  // reset destroys it.
  const int code = impl_->exit_code;
  impl_.reset();  // windows and plugins go before the process does
  std::fflush(nullptr);
  std::exit(code);
}

Status Application::register_plugin(std::unique_ptr<Plugin> plugin) {
  return register_plugin_with(impl_->router, impl_->manifest, impl_->resources, post_to_main_thread, std::move(plugin));
}

void Application::exit(int code) {
  impl_->exit_code = code;
  PostQuitMessage(code);
}

}  // namespace velmo::host
