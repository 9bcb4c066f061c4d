// Every start-up failure ends the process with exit code 101 and its report on
// standard error. The failures are made here, in the test binary, by handing run_with
// a failing step or an unusable manifest; the shipped program has no such input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "framework/main_thread.hpp"
#include "startup/run.hpp"
#include "updater/thread_pool.hpp"

namespace velmo::host {
namespace {

using ::testing::ExitedWithCode;

class StartupDeathTest : public ::testing::Test {
 protected:
  // GTK and the manifest thread need a freshly started process for each death test.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int refuse_thread(pthread_t*, const pthread_attr_t* attributes, void* (*)(void*), void*) {
  std::size_t stack = 0;
  pthread_attr_getstacksize(attributes, &stack);
  std::fprintf(stderr, "asked for a stack of %zu bytes\n", stack);
  return EAGAIN;
}

manifest::ApplicationManifest failing_builder(manifest::AssetTable) {
  throw std::logic_error("the version text did not parse");
}

// Once the event loop runs, a job on a worker pool of the host's kind throws, outside every
// handler of `run`. Exit handlers that ran would show the process ending through std::exit
// on the worker while the loop went on.
manifest::ApplicationManifest builder_then_worker_throws(manifest::AssetTable assets) {
  std::atexit([] { std::fputs("exit handlers ran\n", stderr); });
  post_to_main_thread([] {
    static updater::ThreadPool workers(1, "updater");
    workers.submit([] { throw std::runtime_error("thrown on a worker"); });
  });
  return manifest::build_application_manifest(assets);
}

manifest::ApplicationManifest external_page_builder(manifest::AssetTable assets) {
  auto built = manifest::build_application_manifest(assets);
  built.configuration.app.windows.at(0).url = {manifest::WindowUrl::Kind::external, "https://example.com/"};
  return built;
}

manifest::ApplicationManifest unreadable_updater_builder(manifest::AssetTable assets) {
  auto built = manifest::build_application_manifest(assets);
  built.configuration.plugins.at("updater")["endpoints"] = nlohmann::json::array({"http://127.0.0.1:8443/v1/desktop/update"});
  return built;
}

TEST_F(StartupDeathTest, ManifestThreadCannotBeCreated) {
  EXPECT_EXIT(run_with({.spawn_thread = refuse_thread}), ExitedWithCode(101),
              "asked for a stack of 8388608 bytes\n"
              "fatal error in thread 'main': unable to create thread with 8MiB stack: error 11 \\(");
}

TEST_F(StartupDeathTest, ManifestBuilderFails) {
  EXPECT_EXIT(run_with({.build_manifest = failing_builder}), ExitedWithCode(101),
              "fatal error in thread 'build-manifest': the version text did not parse\n"
              "the generated application manifest failed during its creation\n$");
}

TEST_F(StartupDeathTest, ExceptionOnAWorkerThreadEndsWith101AndNamesThatThread) {
  EXPECT_EXIT(run_with({.build_manifest = builder_then_worker_throws}), ExitedWithCode(101),
              "fatal error in thread 'updater': thrown on a worker\n$");
}

TEST_F(StartupDeathTest, BuildFailsWithoutADisplay) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        run();
      },
      ExitedWithCode(101),
      "fatal error in thread 'main': building the application failed: the window runtime could not open a display");
}

TEST_F(StartupDeathTest, BuildFailsOffTheProcessFirstThread) {
  EXPECT_EXIT(std::thread([] { run(); }).join(), ExitedWithCode(101),
              "fatal error in thread 'main': building the application failed: the window runtime can only be created "
              "on the process's first thread");
}

TEST_F(StartupDeathTest, ConfiguredWindowCannotBeCreated) {
  EXPECT_EXIT(run_with({.build_manifest = external_page_builder}), ExitedWithCode(101),
              "fatal error in thread 'main': Failed to setup app: window main must show a page of the asset origin, "
              "not https://example.com/");
}

TEST_F(StartupDeathTest, UpdaterCannotReadItsSettings) {
  EXPECT_EXIT(run_with({.build_manifest = unreadable_updater_builder}), ExitedWithCode(101),
              "fatal error in thread 'main': Failed to setup app: error encountered during setup hook: updater "
              "settings: every endpoint must be an HTTPS address");
}

// The manifest is built on a thread of its own with an 8 MiB stack.
std::size_t builder_stack = 0;
bool builder_on_first_thread = true;

manifest::ApplicationManifest observing_builder(manifest::AssetTable assets) {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &builder_stack);
  pthread_attr_destroy(&attributes);
  builder_on_first_thread = gettid() == getpid();
  return manifest::build_application_manifest(assets);
}

TEST(ManifestThread, BuildsTheManifestOnAnEightMebibyteStack) {
  auto slot = build_manifest_on_own_thread(pthread_create, observing_builder, manifest::embedded_asset_table());
  ASSERT_TRUE(slot.ok()) << slot.error();
  ASSERT_TRUE(slot.value()->manifest.has_value());
  EXPECT_FALSE(slot.value()->fatal_error.has_value());
  EXPECT_EQ(slot.value()->manifest->configuration.app.windows.at(0).title, "Velmo");
  EXPECT_GE(builder_stack, manifest_thread_stack_bytes);
  EXPECT_FALSE(builder_on_first_thread);
}

TEST(ManifestThread, BuilderFailureIsHandedBackInPlaceOfAManifest) {
  ::testing::internal::CaptureStderr();
  auto slot = build_manifest_on_own_thread(pthread_create, failing_builder, manifest::embedded_asset_table());
  const std::string report = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(slot.ok());
  EXPECT_FALSE(slot.value()->manifest.has_value());
  EXPECT_EQ(slot.value()->fatal_error, "the version text did not parse");
  EXPECT_EQ(report, "fatal error in thread 'build-manifest': the version text did not parse\n");
}

}  // namespace
}  // namespace velmo::host
