// Test helper: a page call whose answer is captured for inspection.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/page_call.hpp"

namespace velmo::host::testing {

struct CallProbe {
  std::shared_ptr<std::optional<Reply>> reply = std::make_shared<std::optional<Reply>>();
  PageCall call;

  CallProbe(std::string name, nlohmann::json args = nlohmann::json::object(),
            manifest::CallerOrigin origin = manifest::CallerOrigin::local())
      : call{std::move(name), std::move(args), Responder([slot = reply](Reply r) { *slot = std::move(r); }),
             Caller{"main", "main", "velmo://localhost/beta/index.html", std::move(origin)}, nullptr} {}

  bool answered() const { return reply->has_value(); }
  bool resolved() const { return answered() && (*reply)->ok; }
  const nlohmann::json& payload() const { return (*reply)->payload; }
  // The rejection text, or "" when the call resolved or got no answer.
  std::string rejection() const {
    return answered() && !(*reply)->ok && payload().is_string() ? payload().get<std::string>() : std::string();
  }
};

}  // namespace velmo::host::testing
