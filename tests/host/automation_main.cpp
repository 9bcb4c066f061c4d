// Entry of the test build velmo-automation: the desktop program as shipped, except that
// its updater trusts the public key named by VELMO_TEST_UPDATER_PUBKEY when that is set.
//
// Why a variable read by this build only: the end-to-end update test makes its key pair
// when it starts, so the secret half never leaves the test process and nothing secret is
// written to disk or compiled in. The shipped program is linked from host/main.cpp and
// reads no variable; without the variable this build keeps the deployment's key too. A
// value that is not a minisign public key fails the updater's settings (exit 101), as a
// broken key in the manifest would.
#include <cstdlib>

#include "startup/run.hpp"

namespace {

velmo::manifest::ApplicationManifest build_manifest_with_test_update_key(velmo::manifest::AssetTable assets) {
  auto manifest = velmo::manifest::build_application_manifest(assets);
  if (const char* key = std::getenv("VELMO_TEST_UPDATER_PUBKEY")) {
    manifest.configuration.plugins.at("updater")["pubkey"] = key;
  }
  return manifest;
}

}  // namespace

int main() { velmo::host::run_with(velmo::host::StartupSteps{.build_manifest = build_manifest_with_test_update_key}); }
