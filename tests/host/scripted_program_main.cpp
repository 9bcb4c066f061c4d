// Entry of velmo-scripted.exe, the Windows program with the scripted web view in place
// of WebView2, for the tests under Wine. Like the Linux test build, its updater trusts
// the public key named by VELMO_TEST_UPDATER_PUBKEY and, here also, asks the endpoint
// named by VELMO_TEST_UPDATER_ENDPOINT, when they are set; the shipped program reads
// neither.
#include <objbase.h>

#include <cstdlib>

#include "framework/fatal.hpp"
#include "startup/run.hpp"

namespace {

velmo::manifest::ApplicationManifest build_manifest_for_test(velmo::manifest::AssetTable assets) {
  auto manifest = velmo::manifest::build_application_manifest(assets);
  auto& updater = manifest.configuration.plugins.at("updater");
  if (const char* key = std::getenv("VELMO_TEST_UPDATER_PUBKEY")) updater["pubkey"] = key;
  if (const char* endpoint = std::getenv("VELMO_TEST_UPDATER_ENDPOINT")) updater["endpoints"] = {endpoint};
  return manifest;
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) velmo::host::fatal_exit("main", "COM could not start");
  velmo::host::run_with(velmo::host::StartupSteps{.build_manifest = build_manifest_for_test});
}
