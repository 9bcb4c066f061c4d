// The builder's defaults and what framework/application_parts.hpp declares.
#include "framework/application_parts.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/application.hpp"

namespace velmo::host {
namespace {

// Returning false makes the router reject the call as an unknown command, so a program without a
// handler still answers the page.
bool takes_no_command(PageCall&) { return false; }
Status does_nothing(Application&) { return Status::success(); }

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

Status register_plugin_with(CommandRouter& router, const manifest::ApplicationManifest& manifest,
                            ResourceTable& resources, PostToMain post_to_main, std::unique_ptr<Plugin> plugin) {
  const std::string name(plugin->name());
  // The name is tested before initialize runs, so a duplicate plugin never starts its own set-up.
  // The router tests it again in add_group.
  if (router.has_group(name)) return fail("plugin " + name + " is already registered");
  // The context holds its settings by reference, so this null value is static and outlives the
  // call.
  static const nlohmann::json no_settings;
  const auto& plugins = manifest.configuration.plugins;
  const auto section = plugins.find(name);
  Status initialised = plugin->initialize(PluginContext{section == plugins.end() ? no_settings : section->second,
                                                        manifest.package_info, resources, std::move(post_to_main),
                                                        end_process_at_once});
  // On failure the plugin is destroyed on return and the router never sees it, so none of its
  // commands become reachable.
  if (!initialised) return initialised;
  return router.add_group(std::move(plugin));
}

Status check_window_definition(const manifest::WindowDefinition& definition) {
  if (definition.url.kind != manifest::WindowUrl::Kind::app) {
    return fail("window " + definition.label + " must show a page of the asset origin, not " + definition.url.value);
  }
  // Both sides must be above zero: 1240 by 0 is refused just as a negative size is.
  if (!(definition.width > 0 && definition.height > 0)) {
    return fail("window " + definition.label + " has no usable size");
  }
  return Status::success();
}

void end_process_at_once(int code) {
  // _Exit skips exit handlers, static destructors and the flushing of streams, so buffered output
  // has to be written out first or it could be lost.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace velmo::host
