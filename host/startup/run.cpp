// run and the setup hook.
#include "startup/run.hpp"

#include <cstdio>
#include <exception>

#include "framework/fatal.hpp"
#include "session/session_commands.hpp"
#include "host_build_settings.hpp"
#include "updater/plugin/updater_plugin.hpp"

namespace velmo::host {
namespace {

// The loop's events need nothing from the host; this never holds the process open.
void ignore_event(Application&, RunEvent) {}

// Everything `run_with` does but catching what escapes.
[[noreturn]] void start(const StartupSteps& steps) {
  ApplicationBuilder builder;
  builder.command_handler(handle_session_command);
  builder.setup_hook(setup_hook);

  auto slot = build_manifest_on_own_thread(steps.spawn_thread, steps.build_manifest, manifest::embedded_asset_table());
  if (!slot) fatal_exit("main", slot.error());
  if (slot.value()->fatal_error) {
    std::fputs("the generated application manifest failed during its creation\n", stderr);
    end_process_at_once(fatal_exit_code);
  }

  auto app = builder.build(std::move(*slot.value()->manifest));
  if (!app) fatal_exit("main", "building the application failed: " + app.error());
  app.value()->run(ignore_event);
}

}  // namespace

void run() { run_with(StartupSteps{}); }

void run_with(const StartupSteps& steps) {
  // An exception that escapes elsewhere (another thread, a callback of the window system)
  // ends the process with 101 and a report naming its thread, not with the runtime's abort.
  std::set_terminate(end_on_exception);
  try {
    start(steps);
  } catch (...) {
    fatal_exit("main", current_exception_text());
  }
}

Status setup_hook(Application& app) {
  // The updater's requests trust the same backend certificate as the window.
  updater::Transport trust{std::string(build_settings::backend_certificate_pem)};
  return app.register_plugin(std::make_unique<updater::UpdaterPlugin>(std::move(trust)));
}

}  // namespace velmo::host
