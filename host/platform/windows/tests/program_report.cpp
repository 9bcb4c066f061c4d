// velmo-scripted.exe runs for the tests.
#include "program_report.hpp"

#include <fstream>

namespace velmo::host::testing {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<json> ProgramRun::events(const std::string& kind) const {
  std::vector<json> found;
  for (const json& line : report) {
    // The line is const, so a missing key is not created: every report line must have an "event".
    if (line["event"] == kind) found.push_back(line);
  }
  return found;
}

ProgramRun run_scripted_program(const json& steps, Environment environment,
                                const std::function<void(DWORD process_id)>& while_running) {
  // Every run in one process shares this folder, so runs must follow one another.
  const fs::path folder = fs::temp_directory_path() / (L"velmo-run-" + std::to_wstring(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path script = folder / "page-script.json";
  const fs::path report = folder / "report.jsonl";
  // The temporary stream closes at the end of this statement, so the script is complete before the
  // program starts.
  std::ofstream(script, std::ios::binary) << steps.dump();
  environment.emplace_back(L"VELMO_TEST_PAGE_SCRIPT", script.native());
  environment.emplace_back(L"VELMO_TEST_REPORT", report.native());
  ProgramRun run;
  run.ended = run_child_program(test_program_folder() / VELMO_SCRIPTED_PROGRAM, environment, while_running);
  std::ifstream in(report, std::ios::binary);
  for (std::string line; std::getline(in, line);) run.report.push_back(json::parse(line));
  // Windows refuses to delete a file this stream holds open, and remove_all would throw.
  in.close();
  fs::remove_all(folder);
  return run;
}

// page_call("velmo_session_get") gives {"call": {"cmd": "velmo_session_get", "args": {}}}; tests
// add keys such as "from" beside "call".
json page_call(std::string command, json args) {
  return {{"call", {{"cmd", std::move(command)}, {"args", std::move(args)}}}};
}

}  // namespace velmo::host::testing
