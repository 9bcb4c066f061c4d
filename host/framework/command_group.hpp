// Command groups and plugins: how a page call named "plugin:<group>|<command>" reaches
// code. The built-in groups and every plugin (the updater) implement CommandGroup;
// a plugin is also initialised once, when it is registered, with its settings.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/page_call.hpp"
#include "core/result.hpp"
#include "framework/resource_table.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  // The group's name as it appears between "plugin:" and "|".
  virtual std::string_view name() const = 0;
  // Takes the call and returns true: it answers through call.responder now, or keeps
  // a copy of the responder and answers later. Returns false, without answering,
  // when the group has no such command; the bridge then says so.
  virtual bool handle(std::string_view command, PageCall& call) = 0;
};

// Runs a task on the main thread, where groups answer and touch the window; callable
// from any thread.
using PostToMain = std::function<void(std::function<void()> task)>;

// What a running application offers a plugin while it is registered.
struct PluginContext {
  // The plugin's section of the manifest's plugin settings; null when there is none.
  const nlohmann::json& settings;
  // The running program's package information (its version, for the updater).
  const manifest::PackageInformation& package;
  // Handles the page holds until it calls plugin:resources|close.
  ResourceTable& resources;
  PostToMain post_to_main;
  // Ends the process at once with `code`, without the event loop's teardown (after an
  // installer has started).
  std::function<void(int code)> exit_process;
};

class Plugin : public CommandGroup {
 public:
  // Called once, on the main thread, when the plugin is registered with a running
  // application. An error fails the registration and reaches the caller unchanged.
  // The context's references stay valid for the application's lifetime.
  virtual Status initialize(PluginContext context) = 0;
};

}  // namespace velmo::host
