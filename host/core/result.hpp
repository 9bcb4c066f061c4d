// Results of the host's fallible steps: a value, or one short English text that can
// reach the page unchanged as a command's rejection. No exceptions cross a boundary.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmo::host {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Failure> state_;
};

// Success or one error text.
class Status {
 public:
  Status() = default;
  Status(Failure failure) : error_(std::move(failure.text)) {}  // NOLINT: implicit by design

  static Status success() { return Status(); }
  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

}  // namespace velmo::host
