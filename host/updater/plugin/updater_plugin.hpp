// The updater's page commands, registered as the application's "updater" plugin:
//   plugin:updater|check                {timeout?}                   -> null or an update handle
//   plugin:updater|download             {rid, onEvent, timeout?}     -> null once verified
//   plugin:updater|install              {rid, restartAfterInstall?}  -> the program ends
//   plugin:updater|download_and_install {rid, onEvent, timeout?, restartAfterInstall?}
// An update handle is {rid, currentVersion, version, date, body}; the page releases it
// with plugin:resources|close. Timeouts are milliseconds: the whole check, and for a
// download the longest time without receiving data. Download events on the channel:
// {event:"Started", data:{contentLength?}}, {event:"Progress", data:{chunkLength}},
// {event:"Finished"}.
#pragma once

#include <memory>

#include "framework/command_group.hpp"
#include "updater/https_client.hpp"

namespace velmo::updater {

class UpdaterPlugin final : public host::Plugin {
 public:
  // `transport` is the certificate trust of the update requests (see Transport).
  explicit UpdaterPlugin(Transport transport = {});
  ~UpdaterPlugin() override;  // cancels running checks and downloads, drops queued ones, waits for the workers

  std::string_view name() const override { return "updater"; }
  host::Status initialize(host::PluginContext context) override;
  bool handle(std::string_view command, host::PageCall& call) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmo::updater
