// Building the application manifest on a thread of its own with an 8 MiB stack: the
// builder is one large generated routine, while the main thread has far less stack.
// The thread hands back the manifest, or the fatal error that ended the builder,
// through a result slot it shares with the main thread.
#pragma once

#include <pthread.h>

#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

inline constexpr std::size_t manifest_thread_stack_bytes = 8 * 1024 * 1024;
inline constexpr const char* manifest_thread_name = "build-manifest";

// Written once by the manifest thread, read by the main thread after the thread ended.
struct ManifestSlot {
  std::optional<manifest::ApplicationManifest> manifest;
  std::optional<std::string> fatal_error;
};

using ManifestBuilder = manifest::ApplicationManifest (*)(manifest::AssetTable assets);
using ThreadSpawner = int (*)(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* arg);

// The thread's body: builds the manifest and stores it, or the builder's fatal error
// (reported on standard error from this thread), in the slot.
void manifest_thread_main(manifest::AssetTable assets, std::shared_ptr<ManifestSlot> slot, ManifestBuilder build);

// Starts the manifest thread with `spawn` and waits for it without a time limit.
// Error: the spawn failure, "unable to create thread with 8MiB stack: <system error>".
Result<std::shared_ptr<ManifestSlot>> build_manifest_on_own_thread(ThreadSpawner spawn, ManifestBuilder build,
                                                                   manifest::AssetTable assets);

}  // namespace velmo::host
