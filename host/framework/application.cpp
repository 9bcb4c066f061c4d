// The application core both systems share: the builder, the set-up phase, closing
// windows, the end of the run and plugin registration. Each system adds only its window
// runtime, its windows and its event loop (framework/window_system.hpp).
#include "framework/application.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "framework/builtin_groups.hpp"
#include "framework/fatal.hpp"
#include "framework/main_thread.hpp"
#include "framework/window_system.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::host {

struct Application::Impl final : WindowDirectory {
  Impl(manifest::ApplicationManifest built, CommandHandler handler, SetupHook hook)
      : manifest(std::move(built)), router(manifest.permissions, handler), setup_hook(hook) {}
  // The windows go before the window runtime, and both before the plugins.
  ~Impl() override {
    windows.clear();
    system.reset();
  }

  std::optional<std::string> window_title(std::string_view label) const override {
    for (const auto& window : windows) {
      if (window->label() == label) return window->title();
    }
    return std::nullopt;
  }

  manifest::ApplicationManifest manifest;
  ResourceTable resources;
  CommandRouter router;
  SetupHook setup_hook;
  std::string asset_origin{manifest::build_settings::asset_origin};
  std::vector<std::unique_ptr<HostWindow>> windows;
  std::unique_ptr<WindowSystem> system;
  EventCallback callback = nullptr;
  int exit_code = 0;
  std::optional<std::string> setup_failure;
};

namespace {

bool takes_no_command(PageCall&) { return false; }
Status does_nothing(Application&) { return Status::success(); }

// A configured window shows a page of the asset origin and has a usable size.
Status check_window_definition(const manifest::WindowDefinition& definition) {
  if (definition.url.kind != manifest::WindowUrl::Kind::app) {
    return fail("window " + definition.label + " must show a page of the asset origin, not " + definition.url.value);
  }
  if (!(definition.width > 0 && definition.height > 0)) {
    return fail("window " + definition.label + " has no usable size");
  }
  return Status::success();
}

// The first failure wins; the loop ends and run reports it.
void fail_setup(Application::Impl& impl, std::string text) {
  if (!impl.setup_failure) impl.setup_failure = std::move(text);
  impl.system->quit_loop();
}

// The user closed a window (run once its event has been handled); the loop ends with the
// last one.
void close_window(Application& app, Application::Impl& impl, const std::string& label) {
  std::erase_if(impl.windows, [&](const auto& window) { return window->label() == label; });
  impl.callback(app, RunEvent::window_closed);
  if (impl.windows.empty()) impl.system->quit_loop();
}

Status open_configured_windows(Application& app, Application::Impl& impl) {
  for (const manifest::WindowDefinition& definition : impl.manifest.configuration.app.windows) {
    if (!definition.create) continue;
    if (Status checked = check_window_definition(definition); !checked) return checked;
    WindowContext context{&impl.router, impl.asset_origin,
                          [&app, &impl, label = definition.label] {
                            run_when_idle([&app, &impl, label] { close_window(app, impl, label); });
                          },
                          [&impl](std::string error) { fail_setup(impl, std::move(error)); }};
    auto window = impl.system->open_window(definition, std::move(context));
    if (!window) return Failure{window.error()};
    impl.windows.push_back(std::move(window).value());
  }
  return Status::success();
}

// The set-up phase, once the loop runs.
void start(Application& app, Application::Impl& impl) {
  if (Status opened = open_configured_windows(app, impl); !opened) return fail_setup(impl, opened.error());
  impl.system->windows_opened();
  impl.manifest.assets->on_start();
  if (const Status hooked = impl.setup_hook(app); !hooked) {
    return fail_setup(impl, "error encountered during setup hook: " + hooked.error());
  }
  impl.callback(app, RunEvent::ready);
}

}  // namespace

ApplicationBuilder::ApplicationBuilder() : handler_(takes_no_command), hook_(does_nothing) {}

ApplicationBuilder& ApplicationBuilder::command_handler(CommandHandler handler) {
  handler_ = handler;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup_hook(SetupHook hook) {
  hook_ = hook;
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(manifest::ApplicationManifest manifest) {
  if (!manifest.assets) return fail("the manifest has no asset provider");
  if (!on_process_first_thread()) return fail("the window runtime can only be created on the process's first thread");
  auto impl = std::make_unique<Application::Impl>(std::move(manifest), handler_, hook_);
  auto system = open_window_system(impl->manifest, impl->asset_origin, impl->windows);
  if (!system) return Failure{system.error()};
  impl->system = std::move(system).value();
  for (auto& group : make_builtin_groups(*impl, impl->resources)) {
    if (Status added = impl->router.add_group(std::move(group)); !added) return Failure{added.error()};
  }
  // Channels need nothing more: every web view's bridge carries its own.
  return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() = default;

const manifest::ApplicationManifest& Application::manifest() const { return impl_->manifest; }

void Application::run(EventCallback callback) {
  impl_->callback = callback;
  run_when_idle([this] { start(*this, *impl_); });
  impl_->system->run_loop();
  if (impl_->setup_failure) fatal_exit("main", "Failed to setup app: " + *impl_->setup_failure);
  impl_->callback(*this, RunEvent::exit);
  const int code = impl_->exit_code;
  impl_.reset();  // windows, the window runtime and plugins go before the process does
  std::fflush(nullptr);
  std::exit(code);
}

Status Application::register_plugin(std::unique_ptr<Plugin> plugin) {
  const std::string name(plugin->name());
  if (impl_->router.has_group(name)) return fail("plugin " + name + " is already registered");
  static const nlohmann::json no_settings;
  const auto& plugins = impl_->manifest.configuration.plugins;
  const auto section = plugins.find(name);
  Status initialised = plugin->initialize(PluginContext{section == plugins.end() ? no_settings : section->second,
                                                        impl_->manifest.package_info, impl_->resources,
                                                        post_to_main_thread, end_process_at_once});
  if (!initialised) return initialised;
  return impl_->router.add_group(std::move(plugin));
}

void Application::exit(int code) {
  impl_->exit_code = code;
  impl_->system->quit_loop();
}

}  // namespace velmo::host
