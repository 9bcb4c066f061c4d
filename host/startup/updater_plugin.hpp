// The updater as a plugin of the application, created with default options.
#pragma once

#include <memory>

#include "framework/command_group.hpp"

namespace velmo::host {

std::unique_ptr<Plugin> make_updater_plugin();

}  // namespace velmo::host
