// Process start-up: `run` builds the manifest on its own thread, builds the application
// with the session command handler and the setup hook, and runs the event loop. It
// never returns; every start-up failure, an exception escaping it included, ends the
// process with exit code 101.
#pragma once

#include "framework/application.hpp"
#include "startup/manifest_thread.hpp"

namespace velmo::host {

// Called once, on the process's first thread.
[[noreturn]] void run();

// The steps `run` takes from outside itself. `run` uses these defaults; only test
// binaries pass others, to make a step fail.
struct StartupSteps {
  ThreadSpawner spawn_thread = pthread_create;
  ManifestBuilder build_manifest = manifest::build_application_manifest;
};
[[noreturn]] void run_with(const StartupSteps& steps);

// Registers the updater plugin with the running application; its error unchanged.
Status setup_hook(Application& app);

}  // namespace velmo::host
