// Test-only release publishing on the loopback server: a shell-script installer that
// records its arguments, signed with a key made for the test, and the description
// that points at it.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_https_server.hpp"
#include "test_files.hpp"
#include "test_signing.hpp"

namespace velmo::updater::testing {

inline constexpr const char* kNewVersion = "0.3.6";

class TestRelease {
 public:
  explicit TestRelease(const LocalHttpsServer& server) : server_(server) {}

  const TestKey& key() const { return key_; }
  const std::filesystem::path& record() const { return record_; }

  // A shell script that writes its arguments, one a line, to record().
  std::string installer_script() const;

  SignatureFile sign_release(std::string_view bytes, const std::string& version = kNewVersion) const;

  nlohmann::json description(const std::string& url, const std::string& signature,
                             const std::string& version = kNewVersion) const;

  void publish(const nlohmann::json& description) const;

  // Serves `bytes` as /files/NAME, signed for kNewVersion, and publishes its description.
  void publish_signed(std::string_view bytes, const std::string& name = "setup") const;

  // What the launched installer recorded, waiting for it to appear; nothing when no
  // installer ran.
  std::optional<std::vector<std::string>> installer_record() const;

 private:
  const LocalHttpsServer& server_;
  TestKey key_ = generate_key();
  ScratchDir records_;
  std::filesystem::path record_ = records_.path() / "installer-arguments";
};

}  // namespace velmo::updater::testing
