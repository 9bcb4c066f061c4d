// The manifest thread and the wait for it.
#include "startup/manifest_thread.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

#include "framework/fatal.hpp"

namespace velmo::host {
namespace {

struct ThreadStart {
  manifest::AssetTable assets;
  std::shared_ptr<ManifestSlot> slot;
  ManifestBuilder build;
};

void* thread_body(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  pthread_setname_np(pthread_self(), manifest_thread_name);
  manifest_thread_main(start->assets, std::move(start->slot), start->build);
  return nullptr;
}

std::string system_error_text(int code) {
  return "error " + std::to_string(code) + " (" + std::strerror(code) + ")";
}

}  // namespace

void manifest_thread_main(manifest::AssetTable assets, std::shared_ptr<ManifestSlot> slot, ManifestBuilder build) {
  // A failure inside the builder is caught at the edge of the thread, reported from
  // here and handed to the main thread in place of a manifest.
  try {
    slot->manifest.emplace(build(assets));
  } catch (const std::exception& error) {
    slot->fatal_error = error.what();
  } catch (...) {
    slot->fatal_error = "unknown error";
  }
  if (slot->fatal_error) std::fputs(fatal_report(manifest_thread_name, *slot->fatal_error).c_str(), stderr);
}

Result<std::shared_ptr<ManifestSlot>> build_manifest_on_own_thread(ThreadSpawner spawn, ManifestBuilder build,
                                                                   manifest::AssetTable assets) {
  auto slot = std::make_shared<ManifestSlot>();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, manifest_thread_stack_bytes);
  auto* start = new ThreadStart{assets, slot, build};
  pthread_t thread{};
  const int spawned = spawn(&thread, &attributes, thread_body, start);
  pthread_attr_destroy(&attributes);
  if (spawned != 0) {
    delete start;
    return fail("unable to create thread with 8MiB stack: " + system_error_text(spawned));
  }
  pthread_join(thread, nullptr);
  return slot;
}

}  // namespace velmo::host
