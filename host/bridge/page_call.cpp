// Responder state and the bridge's argument reader.
#include "bridge/page_call.hpp"

#include <atomic>
#include <utility>

namespace velmo::host {

// Every copy of a responder points to one State, so its destructor runs only when the last copy
// has gone.
struct Responder::State {
  Deliver deliver;
  std::atomic<bool> answered{false};

  void send(Reply reply) {
    // The exchange sets the flag and returns its old value in one step, so of two threads
    // answering together just one sees false and delivers. Later answers are dropped silently.
    if (answered.exchange(true)) return;  // exactly one answer reaches the page
    deliver(std::move(reply));
  }
  ~State() {
    // The test for an empty deliver matters because calling an empty std::function throws, and a
    // throw from a destructor ends the process.
    if (!answered.load() && deliver) deliver(Reply{false, "The host dropped the command without an answer"});
  }
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) { state_->deliver = std::move(deliver); }

void Responder::resolve(nlohmann::json value) const { state_->send(Reply{true, std::move(value)}); }

void Responder::reject(std::string text) const { state_->send(Reply{false, nlohmann::json(std::move(text))}); }

// A false result is only a snapshot: another thread holding a copy may answer right after it.
bool Responder::answered() const noexcept { return state_->answered.load(); }

namespace {

// The pointer handed back points into call.args, so it is good only while the call lives and its
// arguments stay unchanged.
Result<const nlohmann::json*> required_argument(const PageCall& call, std::string_view key) {
  const auto found = call.args.is_object() ? call.args.find(key) : call.args.end();
  if (!call.args.is_object() || found == call.args.end()) {
    return fail("Command " + call.name + " is missing the argument " + std::string(key));
  }
  return &*found;
}

Failure wrong_type(const PageCall& call, std::string_view key, std::string_view expected) {
  return fail("Command " + call.name + ": the argument " + std::string(key) + " must be " + std::string(expected));
}

}  // namespace

Result<std::string> string_argument(const PageCall& call, std::string_view key) {
  auto found = required_argument(call, key);
  // The error text is wrapped again because the two Result types differ in their value type.
  if (!found) return Failure{found.error()};
  if (!found.value()->is_string()) return wrong_type(call, key, "a string");
  return found.value()->get<std::string>();
}

Result<std::uint64_t> unsigned_argument(const PageCall& call, std::string_view key) {
  auto found = required_argument(call, key);
  if (!found) return Failure{found.error()};
  // The JSON parser stores 5 as unsigned, -1 as signed and 5.0 as floating point, so only the
  // first passes. Nothing is rounded or converted.
  if (!found.value()->is_number_unsigned()) return wrong_type(call, key, "a whole number of 0 or more");
  return found.value()->get<std::uint64_t>();
}

Result<Channel> channel_argument(const PageCall& call, std::string_view key) {
  auto found = required_argument(call, key);
  if (!found) return Failure{found.error()};
  const nlohmann::json& value = *found.value();
  const auto id = value.is_object() ? value.find(channel_marker_key) : value.end();
  // The object test comes first, so the iterator is dereferenced only when the marker was found. A
  // call without a sink is refused here because Channel::send uses its sink unchecked. For
  // {"__velmoChannel": 7} the result is a channel with id 7.
  if (!value.is_object() || id == value.end() || !id->is_number_unsigned() || !call.channels) {
    return wrong_type(call, key, "a channel");
  }
  return Channel(id->get<std::uint64_t>(), call.channels);
}

}  // namespace velmo::host
