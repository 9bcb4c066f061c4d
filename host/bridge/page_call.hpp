// One command call of the page as it travels through the host: the name as invoked,
// the JSON object of arguments, who called, the responder through which exactly one
// answer goes back, and the page's channels for messages that follow later.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host {

// The answer to one call: the value the promise resolves with, or the error value
// (a JSON string holding one short English text) it rejects with.
struct Reply {
  bool ok = false;
  nlohmann::json payload;
};

// Sends exactly one reply. Copies share one state, so a group can keep a copy for an
// answer it gives later; any thread may answer (the platform hands the reply to the
// main thread). A call that every copy drops unanswered is rejected, so the page's
// promise never hangs.
class Responder {
 public:
  using Deliver = std::function<void(Reply)>;
  explicit Responder(Deliver deliver);

  void resolve(nlohmann::json value) const;
  void reject(std::string text) const;
  bool answered() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Host-to-page messages: the page creates a channel, passes it as a call argument and
// receives every message sent to it, in order.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void deliver(std::uint64_t channel_id, const nlohmann::json& message) = 0;
};

class Channel {
 public:
  Channel(std::uint64_t id, std::shared_ptr<ChannelSink> sink) : id_(id), sink_(std::move(sink)) {}
  std::uint64_t id() const noexcept { return id_; }
  void send(const nlohmann::json& message) const { sink_->deliver(id_, message); }

 private:
  std::uint64_t id_;
  std::shared_ptr<ChannelSink> sink_;
};

struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string page_url;  // the web view's address when the call arrived
  manifest::CallerOrigin origin;
};

struct PageCall {
  std::string name;      // as invoked: "velmo_session_get", "plugin:window|title"
  nlohmann::json args;   // always a JSON object
  Responder responder;
  Caller caller;
  std::shared_ptr<ChannelSink> channels;
};

// The bridge's argument reader; its errors name the command and the key.
Result<std::string> string_argument(const PageCall& call, std::string_view key);
Result<std::uint64_t> unsigned_argument(const PageCall& call, std::string_view key);
// A channel the page passed as {"__velmoChannel": id}.
Result<Channel> channel_argument(const PageCall& call, std::string_view key);

// The key under which the page-side script writes a channel argument.
inline constexpr std::string_view channel_marker_key = "__velmoChannel";

}  // namespace velmo::host
