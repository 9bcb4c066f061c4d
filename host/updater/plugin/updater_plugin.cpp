// The updater plugin: page calls arrive on the main thread, the requests run on the
// worker pool, and every answer and download event goes back through the main thread.
// Update handles live in the application's resource table and are touched only there.
#include "updater/plugin/updater_plugin.hpp"

#include <chrono>
#include <optional>

#include "updater/platform.hpp"
#include "updater/settings.hpp"
#include "updater/thread_pool.hpp"
#include "updater/update_flow.hpp"

namespace velmo::updater {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

// Serves the page's check, download and install commands: arguments are checked on the main
// thread, the slow work runs as a pool job on copies of the settings and program, and a completion
// posted back to the main thread answers the page. A check that finds an update puts an
// UpdateResource in the resource table and hands out its rid; a download fills that resource, and
// an install needs it filled. The resource's busy flag allows one job per handle at a time.
// Completions hold the resource weakly, so a handle closed during a job is noticed. initialize
// must succeed before handle, since it supplies the table and the post function.
constexpr milliseconds kDefaultTimeout{30000};
// One day, 86,400,000 ms; exactly that much is still accepted.
constexpr std::uint64_t kLongestTimeoutMs = 24ull * 60 * 60 * 1000;

// One update the page holds a handle to.
struct UpdateResource final : host::Resource {
  explicit UpdateResource(AvailableUpdate found) : update(std::move(found)) {}
  ~UpdateResource() override {
    cancellation->cancel();  // a running download stops; its completion cleans up
    // While a job is busy with the files, removing them is left to that job's completion, which
    // finds its weak pointer expired.
    if (downloaded && !busy) discard_download(*downloaded);
  }

  AvailableUpdate update;
  // Set only by a successful download, and emptied when a new download begins or an installer has
  // started.
  std::optional<DownloadedUpdate> downloaded;
  bool busy = false;  // a download or install is running
  // Shared with the download job, so the worker can still read it after the handle is closed.
  std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
};

json update_handle(host::ResourceTable::Id rid, const SemVer& running, const AvailableUpdate& update) {
  const ReleaseDescription& release = update.release;
  return json{{"rid", rid},
              {"currentVersion", running.to_string()},
              {"version", release.version.to_string()},
              {"date", release.pub_date ? json(*release.pub_date) : json(nullptr)},
              {"body", release.notes ? json(*release.notes) : json(nullptr)}};
}

json event_message(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEventKind::Started: {
      // Made an object up front, so that an unknown length gives the page an empty data object and
      // not null.
      json data = json::object();
      if (event.content_length) data["contentLength"] = *event.content_length;
      return json{{"event", "Started"}, {"data", data}};
    }
    case DownloadEventKind::Progress:
      return json{{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    case DownloadEventKind::Finished:
      break;
  }
  return json{{"event", "Finished"}};
}

// Absent and null both mean the default of 30 seconds. Zero is refused, as is anything above one
// day.
host::Result<milliseconds> timeout_argument(const host::PageCall& call) {
  // Presence is tested first because reading a missing key from a const JSON object is undefined.
  if (!call.args.contains("timeout") || call.args["timeout"].is_null()) return kDefaultTimeout;
  auto value = host::unsigned_argument(call, "timeout");
  if (!value) return host::Failure{value.error()};
  if (value.value() == 0 || value.value() > kLongestTimeoutMs) {
    return host::fail("Command " + call.name + ": the argument timeout is out of range");
  }
  return milliseconds(value.value());
}

// Restarting is the default when the argument is absent. Unlike timeout, an explicit null is
// refused, because it is not a boolean.
host::Result<bool> restart_argument(const host::PageCall& call) {
  if (!call.args.contains("restartAfterInstall")) return true;
  const json& value = call.args["restartAfterInstall"];
  if (!value.is_boolean())
    return host::fail("Command " + call.name + ": the argument restartAfterInstall must be true or false");
  return value.get<bool>();
}

}  // namespace

struct UpdaterPlugin::State {
  // The transport is the one part of the program known at construction; initialize fills in the
  // rest.
  explicit State(Transport transport) { program.transport = std::move(transport); }

  UpdaterSettings settings;
  RunningProgram program;
  host::ResourceTable* resources = nullptr;
  PostToMain post;
  // The checks and downloads started so far, so that shutting down stops them.
  std::vector<std::weak_ptr<Cancellation>> requests;
  ThreadPool pool{2, "updater"};  // last: joined first, while everything above still exists

  // A new request's cancel, kept for the shutdown while the request holds it.
  std::shared_ptr<Cancellation> track(std::shared_ptr<Cancellation> cancellation) {
    // Entries whose request has ended are dropped here, so the list does not grow with every check
    // ever made.
    std::erase_if(requests, [](const auto& request) { return request.expired(); });
    requests.push_back(cancellation);
    return cancellation;
  }

  // Finds the handle a command names and refuses it while a job is running on it. Both commands
  // that work on a handle come through here, which is what keeps two jobs from sharing one
  // download.
  host::Result<std::shared_ptr<UpdateResource>> open_update(const host::PageCall& call) {
    auto rid = host::unsigned_argument(call, "rid");
    if (!rid) return host::Failure{rid.error()};
    // The range is tested before the cast, so an oversized number is reported as not open and is
    // never narrowed into another handle's id.
    auto update = rid.value() <= UINT32_MAX
                      ? resources->get_as<UpdateResource>(static_cast<host::ResourceTable::Id>(rid.value()))
                      : nullptr;
    if (!update) return host::fail("update handle " + std::to_string(rid.value()) + " is not open");
    if (update->busy) return host::fail("the update is already being downloaded or installed");
    return update;
  }
};

namespace {

using State = UpdaterPlugin::State;

void check(const std::shared_ptr<State>& state, host::PageCall& call) {
  auto timeout = timeout_argument(call);
  if (!timeout) return call.responder.reject(timeout.error());
  std::weak_ptr<State> weak = state;
  // The job gets copies and never touches State from the worker. Its closure owns the
  // cancellation, while the requests list keeps only a weak pointer that expires with the job.
  state->pool.run_then_post(
      state->post,
      [settings = state->settings, program = state->program, timeout = timeout.value(),
       cancellation = state->track(std::make_shared<Cancellation>())] {
        return check_for_update(settings, program, timeout, *cancellation);
      },
      [weak, responder = call.responder](host::Result<std::optional<AvailableUpdate>> found) {
        // The plugin may be gone by the time this runs; without State there is no table to add the
        // handle to.
        auto state = weak.lock();
        if (!state) return responder.reject("the updater has stopped");
        if (!found) return responder.reject(found.error());
        // No newer update is a success, answered with null.
        if (!found.value()) return responder.resolve(nullptr);
        auto resource = std::make_shared<UpdateResource>(std::move(*found.value()));
        host::ResourceTable::Id rid = state->resources->add(resource);
        responder.resolve(update_handle(rid, state->program.version, resource->update));
      });
}

// Runs the installer from a finished download. The caller must have made sure that the update is
// not busy.
void install(const std::shared_ptr<State>& state, const std::shared_ptr<UpdateResource>& update, bool restart,
             const host::Responder& responder) {
  if (!update->downloaded) return responder.reject("the update has not been downloaded yet");
  // Set before the job is queued, so that a command arriving in between is refused and closing the
  // handle leaves the files in place.
  update->busy = true;
  std::weak_ptr<UpdateResource> weak = update;
  state->pool.run_then_post(
      state->post,
      [settings = state->settings, program = state->program, found = update->update, downloaded = *update->downloaded,
       restart] { return install_update(found, downloaded, settings, program, restart); },
      [weak, responder, downloaded = *update->downloaded](host::Status installed) {
        auto update = weak.lock();
        if (update) {
          update->busy = false;
          // A started installer runs from the download, so the ending program must not
          // remove it; a failed start keeps it ready for another try.
          if (installed) update->downloaded.reset();
        } else if (!installed) {
          discard_download(downloaded);  // the handle was closed meanwhile
        }
        if (!installed) return responder.reject(installed.error());
        responder.resolve(nullptr);
      });
}

// Downloads and verifies; `then` runs on the main thread once the update is ready.
void download(const std::shared_ptr<State>& state, const std::shared_ptr<UpdateResource>& update, host::Channel channel,
              milliseconds stall_limit, const host::Responder& responder, std::function<void()> then) {
  // The earlier download goes first, so if the new one fails the handle has nothing left to
  // install.
  if (update->downloaded) {
    discard_download(*update->downloaded);
    update->downloaded.reset();
  }
  update->busy = true;
  state->track(update->cancellation);
  std::weak_ptr<UpdateResource> weak = update;
  PostToMain post = state->post;
  // The listener only posts, so the channel is used on the main thread and events keep the order
  // in which they were posted.
  DownloadListener forward = [post, channel](const DownloadEvent& event) {
    post([channel, message = event_message(event)] { channel.send(message); });
  };
  state->pool.run_then_post(
      state->post,
      [settings = state->settings, program = state->program, found = update->update, stall_limit, forward,
       cancellation = update->cancellation] {
        return download_update(found, settings, program, stall_limit, forward, *cancellation);
      },
      [weak, responder, then = std::move(then)](host::Result<DownloadedUpdate> downloaded) {
        auto update = weak.lock();
        // Nobody owns a download that finished after its handle was closed, so it is removed here.
        if (!update) {
          if (downloaded) discard_download(downloaded.value());
          return responder.reject("the update was closed during its download");
        }
        // Cleared before the result is looked at, so the page can try again after a failure.
        update->busy = false;
        if (!downloaded) return responder.reject(downloaded.error());
        // Stored before the next step runs, because install reads it from the resource.
        update->downloaded = std::move(downloaded).value();
        then();
      });
}

// Every argument is checked before the download starts, so a bad restartAfterInstall is rejected
// at once and not after a long transfer. It is checked for a plain download too, although only the
// install step uses it.
void handle_download(const std::shared_ptr<State>& state, host::PageCall& call, bool and_install) {
  auto update = state->open_update(call);
  if (!update) return call.responder.reject(update.error());
  auto channel = host::channel_argument(call, "onEvent");
  if (!channel) return call.responder.reject(channel.error());
  auto stall_limit = timeout_argument(call);
  if (!stall_limit) return call.responder.reject(stall_limit.error());
  auto restart = restart_argument(call);
  if (!restart) return call.responder.reject(restart.error());

  std::function<void()> then = [responder = call.responder] { responder.resolve(nullptr); };
  if (and_install) {
    // Replaces the plain answer: the page hears back only from install. This runs within the
    // download's completion, right after busy is cleared, and install sets it again before another
    // command can run on the main thread.
    then = [weak_state = std::weak_ptr<State>(state), weak = std::weak_ptr<UpdateResource>(update.value()),
            responder = call.responder, restart = restart.value()] {
      auto state = weak_state.lock();
      auto update = weak.lock();
      if (!state || !update) return responder.reject("the update was closed");
      install(state, update, restart, responder);
    };
  }
  download(state, update.value(), channel.value(), stall_limit.value(), call.responder, std::move(then));
}

void handle_install(const std::shared_ptr<State>& state, host::PageCall& call) {
  auto update = state->open_update(call);
  if (!update) return call.responder.reject(update.error());
  auto restart = restart_argument(call);
  if (!restart) return call.responder.reject(restart.error());
  install(state, update.value(), restart.value(), call.responder);
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(Transport transport) : state_(std::make_shared<State>(std::move(transport))) {}

UpdaterPlugin::~UpdaterPlugin() {
  // Queued jobs are dropped before the running ones are cancelled; otherwise a worker freed by a
  // cancel could pick up the next job.
  state_->pool.drop_queued();
  for (const auto& request : state_->requests) {
    if (auto cancellation = request.lock()) cancellation->cancel();
  }
}

host::Status UpdaterPlugin::initialize(host::PluginContext context) {
  // Bad settings end the start here, with the table and the post function still unset.
  auto settings = read_updater_settings(context.settings);
  if (!settings) return host::fail(settings.error());
  state_->settings = std::move(settings).value();
  state_->program.version = context.package.version;
  state_->program.arguments = current_program_arguments();
  // Only the address is kept, so the table has to outlive the plugin's use of it.
  state_->resources = &context.resources;
  state_->post = context.post_to_main;
  // The installer is running by then; the program ends at once, from the main thread.
  state_->program.exit_process = [post = context.post_to_main, exit = context.exit_process](int code) {
    post([exit, code] { exit(code); });
  };
  return {};
}

// True means the command was recognised, not that it succeeded: errors and results go through the
// responder, often later. False leaves the call unanswered.
bool UpdaterPlugin::handle(std::string_view command, host::PageCall& call) {
  if (command == "check") {
    check(state_, call);
  } else if (command == "download") {
    handle_download(state_, call, false);
  } else if (command == "install") {
    handle_install(state_, call);
  } else if (command == "download_and_install") {
    handle_download(state_, call, true);
  } else {
    return false;
  }
  return true;
}

}  // namespace velmo::updater
