// Script messages in, JSON replies and channel messages out.
#include "platform/linux/web_bridge.hpp"

#include <memory>

namespace velmo::host {
namespace {

// Connects a page's script messages to the host and carries scripts and replies back. A message
// reaches on_script_message, which wraps the reply in a responder and passes the text, the view's
// current address and the channels to carry_page_message. The shared BridgeState belongs to the
// content manager and is freed with it. The manager is made before its view exists, so
// bind_bridge_view must follow; until then navigation and page scripts do nothing and the address
// is empty.
constexpr const char* handler_name = "velmo";

// A weak reference to the web view that any thread may hold.
class ViewRef {
 public:
  ViewRef() { g_weak_ref_init(&ref_, nullptr); }
  ~ViewRef() { g_weak_ref_clear(&ref_); }
  // GLib records the address of a weak reference, so it must stay in one place and cannot be
  // copied bytewise.
  ViewRef(const ViewRef&) = delete;
  ViewRef& operator=(const ViewRef&) = delete;
  void set(WebKitWebView* view) { g_weak_ref_set(&ref_, view); }
  // A new reference (unref it), or null once the view is gone.
  WebKitWebView* get() { return static_cast<WebKitWebView*>(g_weak_ref_get(&ref_)); }

 private:
  GWeakRef ref_;
};

// The WebKitGTK web view as the host's WebView.
class WebKitPage final : public WebView {
 public:
  // Sharing the ViewRef lets a page outlive the content manager's state; its calls then still find
  // the view, or null once it is gone.
  explicit WebKitPage(std::shared_ptr<ViewRef> view) : view_(std::move(view)) {}

  void navigate(const std::string& url) override {
    // The strong reference from get() keeps the view alive during the call.
    if (WebKitWebView* web_view = view_->get()) {
      webkit_web_view_load_uri(web_view, url.c_str());
      g_object_unref(web_view);
    }
  }

  void run_page_script(const std::string& script) override {
    if (WebKitWebView* web_view = view_->get()) {
      // No callback is given, so the script's result and any exception it throws are not reported
      // back.
      webkit_web_view_evaluate_javascript(web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
      g_object_unref(web_view);
    }
  }

  std::string address() {
    WebKitWebView* web_view = view_->get();
    if (!web_view) return {};
    const char* uri = webkit_web_view_get_uri(web_view);
    // The URI string belongs to the view, so it is copied before the reference is dropped.
    std::string url = uri ? uri : "";
    g_object_unref(web_view);
    return url;
  }

 private:
  std::shared_ptr<ViewRef> view_;
};

// The member order matters: `page` is built from `view`, and all members exist before the
// constructor body attaches the page to the channels.
struct BridgeState {
  explicit BridgeState(BridgeEndpoint e) : endpoint(std::move(e)) { channels->attach(page); }
  BridgeEndpoint endpoint;
  std::shared_ptr<ViewRef> view = std::make_shared<ViewRef>();
  std::shared_ptr<WebKitPage> page = std::make_shared<WebKitPage>(view);
  std::shared_ptr<WebViewChannels> channels = std::make_shared<WebViewChannels>();
};

// Holds references to the reply and its script context, so that an answer can still be sent after
// the signal handler has returned.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context) {
  // Copies of the callback share this one object, and the last to go releases the reply and the
  // context.
  auto pending = std::make_shared<PendingReply>(reply, context);
  return main_thread_responder([pending](std::string text) {
    JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& state = *static_cast<BridgeState*>(data);
  // The responder is made before the message is checked, so that a malformed message gets an
  // answer too.
  Responder responder = responder_for(reply, jsc_value_get_context(message));
  if (!jsc_value_is_string(message)) {
    responder.reject("Malformed bridge message: not JSON text");
    // TRUE tells WebKit that the reply is taken care of here, even if it is sent later.
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  const std::string received = text ? text : "";
  g_free(text);
  // The address is read anew for each message, because the view may have navigated since the last
  // one.
  carry_page_message(state.endpoint, state.page->address(), received, std::move(responder), state.channels);
  return TRUE;
}

}  // namespace

WebKitUserContentManager* make_bridge_content_manager(BridgeEndpoint endpoint) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* state = new BridgeState(std::move(endpoint));
  // The state lives as long as the manager, which keeps the raw pointer given to the signal
  // handler below valid.
  g_object_set_data_full(G_OBJECT(content), "velmo-bridge", state,
                         [](gpointer data) { delete static_cast<BridgeState*>(data); });
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
  // The part after "::" must equal handler_name; otherwise the handler would be registered but
  // this callback would not run for it.
  g_signal_connect(content, "script-message-with-reply-received::velmo", G_CALLBACK(on_script_message), state);

  // Injected at document start, the wrapper exists before the page's own scripts run; frames
  // inside the page do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(bridge_page_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return content;
}

namespace {
// Valid only for a manager from make_bridge_content_manager, which stores the state under this
// same key.
BridgeState& bridge_state(WebKitUserContentManager* content) {
  return *static_cast<BridgeState*>(g_object_get_data(G_OBJECT(content), "velmo-bridge"));
}
}  // namespace

void bind_bridge_view(WebKitUserContentManager* content, WebKitWebView* view) { bridge_state(content).view->set(view); }

std::shared_ptr<WebView> bridge_web_view(WebKitUserContentManager* content) { return bridge_state(content).page; }

}  // namespace velmo::host
