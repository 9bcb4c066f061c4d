// The updater plugin as far as start-up needs it: registering it reads and validates
// the manifest's updater section, so a build with unusable update settings fails at
// start-up. Its commands arrive with the updater's command layer.
#include "startup/updater_plugin.hpp"

#include "updater/settings.hpp"

namespace velmo::host {
namespace {

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  Status initialize(PluginContext context) override {
    auto settings = updater::read_updater_settings(context.settings);
    if (!settings) return fail(settings.error());
    return Status::success();
  }

  bool handle(std::string_view, PageCall&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace velmo::host
