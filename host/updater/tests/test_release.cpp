// Signed test releases and the record their installer leaves.
#include "test_release.hpp"

#include <chrono>
#include <thread>

namespace velmo::updater::testing {

// Produces a release for the updater to find and reads back what its installer did. The script,
// its signature and the JSON description are built separately, so a test can publish a mismatched
// set; publish_signed() joins them into a valid one. The script and installer_record() share
// record_: one renames a finished file onto that path, the other polls for it.
std::string TestRelease::installer_script() const {
  // Written under another name and renamed, so a reader never sees half a record.
  std::string out = record_.string();
  return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n";
}

SignatureFile TestRelease::sign_release(std::string_view bytes, const std::string& version) const {
  // The version stands here without the "v" that description() adds: "version:0.3.6" is signed
  // while the JSON says "v0.3.6".
  return sign(key_, bytes, "timestamp:1700000000\tfile:setup\tversion:" + version);
}

nlohmann::json TestRelease::description(const std::string& url, const std::string& signature,
                                        const std::string& version) const {
  return {{"version", "v" + version},
          {"notes", "Test release"},
          {"pub_date", "2024-05-01T12:00:00Z"},
          {"platforms", {{"windows-x86_64-nsis", {{"url", url}, {"signature", signature}}}}}};
}

void TestRelease::publish(const nlohmann::json& description) const {
  server_.served().write("release.json", description.dump());
}

void TestRelease::publish_signed(std::string_view bytes, const std::string& name) const {
  server_.served().write(name, bytes);
  publish(description(server_.url("/files/" + name), sign_release(bytes).field()));
}

std::optional<std::vector<std::string>> TestRelease::installer_record() const {
  using namespace std::chrono_literals;
  // Looks every 20 ms and gives up after 10 s, so asking about an installer that never ran costs
  // the full wait.
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (std::filesystem::exists(record_)) {
      std::vector<std::string> lines;
      std::string text = read_text(record_);
      // Each newline ends one argument: "/P\n/R\n" gives "/P" and "/R", and an empty argument
      // stays as an empty line.
      for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
      }
      return lines;
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

}  // namespace velmo::updater::testing
