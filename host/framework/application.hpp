// The desktop framework as the host uses it: an application builder with a command
// handler and a setup hook, the build from the manifest, the run loop, and plugin
// registration with the running application. Shared by both systems
// (framework/application.cpp), each with its own window system (window_system.hpp).
#pragma once

#include <memory>

#include "core/result.hpp"
#include "framework/command_group.hpp"
#include "framework/command_router.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

class Application;

// Runs once, on the main thread, after the configured windows exist.
using SetupHook = Status (*)(Application& app);

enum class RunEvent { ready, window_closed, exit };
// Sees every event after the framework has handled it.
using EventCallback = void (*)(Application& app, RunEvent event);

class ApplicationBuilder {
 public:
  // Defaults: a command handler that takes no command and a hook that does nothing.
  ApplicationBuilder();

  ApplicationBuilder& command_handler(CommandHandler handler);
  ApplicationBuilder& setup_hook(SetupHook hook);

  // Creates the window runtime on the calling thread (the process's first thread
  // only), registers the built-in command groups and the channels. Fails without a
  // display, off the first thread, or when a group cannot be registered.
  Result<std::unique_ptr<Application>> build(manifest::ApplicationManifest manifest);

 private:
  CommandHandler handler_;
  SetupHook hook_;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop. When it is ready: creates every window whose create flag is
  // set, runs the asset provider's start step, then the setup hook; a failure there
  // ends the process with code 101. Ends the process with the loop's exit code.
  [[noreturn]] void run(EventCallback callback);

  // Initialises the plugin at once with its section of the manifest's plugin settings
  // and makes its commands available as "plugin:<name>|<command>".
  Status register_plugin(std::unique_ptr<Plugin> plugin);

  // Ends the event loop; the process then exits with `code`.
  void exit(int code);

  const manifest::ApplicationManifest& manifest() const;

  struct Impl;

 private:
  explicit Application(std::unique_ptr<Impl> impl);
  friend class ApplicationBuilder;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmo::host
