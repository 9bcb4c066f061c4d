// Running velmo-scripted.exe with a page script for its scripted web view, and reading
// back what the web view reported (scripted_web_view.cpp).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_program.hpp"

namespace velmo::host::testing {

struct ProgramRun {
  Ended ended;
  std::vector<nlohmann::json> report;

  // The report's lines of one kind: "window", "navigate", "fetch", "reply", "script".
  std::vector<nlohmann::json> events(const std::string& kind) const;
  // The reply to the n-th call.
  nlohmann::json reply(std::size_t n) const { return events("reply").at(n)["reply"]; }
};

// `while_running` may act on the running program, as run_child_program's does.
ProgramRun run_scripted_program(const nlohmann::json& steps, Environment environment = {},
                                const std::function<void(DWORD process_id)>& while_running = {});

// A page script step that posts a bridge message.
nlohmann::json page_call(std::string command, nlohmann::json args = nlohmann::json::object());

}  // namespace velmo::host::testing
