// What every platform's Application (framework/application.hpp) shares: plugin
// registration and the immediate end of the process after an installer started.
#pragma once

#include <memory>

#include "core/result.hpp"
#include "framework/command_group.hpp"
#include "framework/command_router.hpp"
#include "framework/resource_table.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

// Initialises `plugin` with its section of the manifest's plugin settings and adds it to
// the router. Fails when a plugin of that name is registered, or with the plugin's own
// error.
Status register_plugin_with(CommandRouter& router, const manifest::ApplicationManifest& manifest,
                            ResourceTable& resources, PostToMain post_to_main, std::unique_ptr<Plugin> plugin);

// A configured window shows a page of the asset origin and has a usable size.
Status check_window_definition(const manifest::WindowDefinition& definition);

// Ends the process now, with no teardown of the loop or the windows that could hold it up.
[[noreturn]] void end_process_at_once(int code);

}  // namespace velmo::host
