// The framework's built-in command groups, registered when the application is built.
// Each group exists so that its commands get the bridge's answers; only the commands
// the page and the tests use are implemented (the window's title, releasing a
// resource), every other name is answered as not found.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command_group.hpp"

namespace velmo::host {

// What the built-in groups need of the window layer.
class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  // The title of the window with this label, or nothing when there is none.
  virtual std::optional<std::string> window_title(std::string_view label) const = 0;
};

// path, event, window, webview, app, resources, image, menu: the registration order.
std::vector<std::unique_ptr<CommandGroup>> make_builtin_groups(const WindowDirectory& windows,
                                                               ResourceTable& resources);

}  // namespace velmo::host
