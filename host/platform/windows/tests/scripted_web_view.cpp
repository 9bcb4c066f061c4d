// A scripted stand-in for the window's web view, for the tests under Wine, where no
// WebView2 runtime exists. It makes the calls a real web view makes, through the same
// WebViewClient: it reads its settings and bridge script, asks whether it may navigate or
// open a window, loads each page from the asset table, posts the page's bridge messages
// as the bridge script frames them and receives the replies and channel scripts, asks
// about server certificates, and reports a late failure; it records what the window
// passes on (bounds, moves, visibility, focus) and its own end.
//
// The page's part comes from the JSON file named by VELMO_TEST_PAGE_SCRIPT, an array of
// steps run in order on the main thread, each after the previous one's reply:
//   {"navigate": url}       ask, and when allowed load the page from the table
//   {"new_window": url}     ask whether the page may open a window there
//   {"fetch": url}          load a file of the page from the table
//   {"call": message}       post a bridge message ({"cmd", "args"}); the text "$rid" in
//                           its arguments stands for the "rid" of the last reply that had one; with
//                           "from": url, as if the page at url had posted it; with
//                           "throw": text, the reply's handler throws that text
//   {"post": text}          post a web message as it stands, one the host leaves unanswered
//   {"certificate": {"url", "pem"}}  ask whether to accept this certificate for url
//   {"window": action}      act on the window: "resize", "move", "minimize", "restore", "focus"
//   {"dpi": n}              tell the window that its display's dpi is now n
//   {"fail": text}          report that the web view failed to start
//   {"worker_throws": text} a job on a worker thread ("scripted-jobs") throws that text;
//                           the script ends there
//   {"close": true}         close the window, as the user would
// A step with "out_of_memory": true has the first allocation fail in each of its calls to
// the host (failing_allocation.hpp). Nothing may come back from a call to the host but its
// answer: an exception from one would unwind through a real web view's frames, so it is
// recorded as "unwound" and the script goes on.
// What happened goes to the file named by VELMO_TEST_REPORT, one JSON object a line,
// written through at once: the program may end before the script does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "failing_allocation.hpp"
#include "framework/main_thread.hpp"
#include "platform/windows/web_view_client.hpp"
#include "platform/windows/wide_text.hpp"
#include "updater/thread_pool.hpp"

namespace velmo::host {
namespace {

class ScriptedWebView final : public WindowWebView, public std::enable_shared_from_this<ScriptedWebView> {
 public:
  ScriptedWebView(HWND window, std::shared_ptr<const WebViewClient> client, nlohmann::json steps, std::FILE* report)
      : window_(window), client_(std::move(client)), steps_(std::move(steps)), report_(report) {}
  ~ScriptedWebView() override {
    write({{"event", "destroyed"}});
    std::fclose(report_);
  }

  void navigate(const std::string& url) override {
    bool allowed = false;
    ask_host([&] { allowed = client_->navigation_allowed(url, NavigationTarget::this_view); });
    nlohmann::json seen{{"event", "navigate"}, {"url", url}, {"allowed", allowed}};
    if (allowed) {
      page_ = url;
      add_answer(seen, url);
    }
    write(seen);
    // The page runs its script once it has loaded, after the window is shown.
    if (!started_) {
      started_ = true;
      record_settings();
      post_to_main_thread([self = weak_from_this()] {
        if (auto view = self.lock()) view->next_step();
      });
    }
  }

  void run_page_script(const std::string& script) override { write({{"event", "script"}, {"text", script}}); }

  void set_bounds(const RECT& bounds) override {
    write({{"event", "bounds"}, {"rect", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
  }
  void parent_moved() override { write({{"event", "moved"}}); }
  void set_visible(bool visible) override { write({{"event", "visible"}, {"visible", visible}}); }
  void focus() override { write({{"event", "focus"}}); }

 private:
  // Calls the host as the web view's own callbacks do (see the top of the file); false
  // when an exception came back.
  template <typename Call>
  bool ask_host(Call&& call) {
    try {
      std::optional<testing::FailingAllocation> failing;
      if (out_of_memory_) failing.emplace();
      call();
      return true;
    } catch (const std::exception& error) {
      write({{"event", "unwound"}, {"error", error.what()}});
      return false;
    }
  }

  void add_answer(nlohmann::json& seen, const std::string& url) {
    std::optional<manifest::AssetResponse> answer;
    ask_host([&] { answer = client_->asset_request(url); });
    if (!answer) return;
    const std::string body(answer->body.begin(), answer->body.end());
    seen["status"] = answer->status;
    seen["type"] = answer->content_type;
    seen["bytes"] = body.size();
    seen["head"] = body.substr(0, 2048);
  }

  void record_settings() {
    const WebViewSettings& settings = client_->settings();
    const std::string bridge = client_->bridge_script();
    write({{"event", "settings"},
           {"data_folder", to_utf8(settings.data_folder)},
           {"devtools", settings.devtools},
           {"scripts", settings.scripts},
           {"bridge_on_webview2", bridge.find("window.chrome.webview") != std::string::npos &&
                                      bridge.find("'VelmoBridge'") != std::string::npos}});
  }

  void record_window() {
    wchar_t title[256] = {};
    GetWindowTextW(window_, title, 256);
    RECT client{};
    GetClientRect(window_, &client);
    MINMAXINFO limits{};
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT outer{};
    GetWindowRect(window_, &outer);
    const int title_length = WideCharToMultiByte(CP_UTF8, 0, title, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(title_length > 0 ? title_length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8.data(), title_length, nullptr, nullptr);
    write({{"event", "window"},
           {"title", utf8},
           {"client", {client.right - client.left, client.bottom - client.top}},
           {"outer", {outer.left, outer.top, outer.right, outer.bottom}},
           {"min_track", {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y}},
           {"visible", IsWindowVisible(window_) != FALSE},
           {"dpi", GetDpiForWindow(window_)},
           {"awareness", GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window_))},
           {"icon", SendMessageW(window_, WM_GETICON, ICON_BIG, 0) != 0}});
  }

  void next_step() {
    if (!window_recorded_) {
      window_recorded_ = true;
      record_window();
    }
    if (at_ >= steps_.size()) return;
    const nlohmann::json step = steps_[at_++];
    out_of_memory_ = step.value("out_of_memory", false);
    if (step.contains("navigate")) {
      navigate(step["navigate"].get<std::string>());
    } else if (step.contains("fetch")) {
      nlohmann::json seen{{"event", "fetch"}, {"url", step["fetch"]}};
      add_answer(seen, step["fetch"].get<std::string>());
      write(seen);
    } else if (step.contains("new_window")) {
      const auto url = step["new_window"].get<std::string>();
      bool allowed = false;
      ask_host([&] { allowed = client_->navigation_allowed(url, NavigationTarget::new_window); });
      write({{"event", "new_window"}, {"url", url}, {"allowed", allowed}});
    } else if (step.contains("call")) {
      std::string text = step["call"].dump();
      const std::string marker = "\"$rid\"";
      if (const auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), last_rid_.dump());
      // The reply goes on with the script, unless the call to the host failed.
      if (post(step.value("from", page_), std::to_string(++sent_) + ":" + text, step.value("throw", ""))) return;
    } else if (step.contains("post")) {
      post(page_, step["post"].get<std::string>(), "");
      write({{"event", "posted"}});
    } else if (step.contains("certificate")) {
      const std::string url = step["certificate"]["url"];
      const std::string pem = step["certificate"]["pem"];
      bool accepted = false;
      ask_host([&] { accepted = client_->accepts_certificate(url, pem); });
      write({{"event", "certificate"}, {"url", url}, {"accepted", accepted}});
    } else if (step.contains("window")) {
      act_on_window(step["window"].get<std::string>());
    } else if (step.contains("dpi")) {
      change_dpi(step["dpi"].get<UINT>());
    } else if (step.contains("fail")) {
      write({{"event", "fail"}});
      auto error = step["fail"].get<std::string>();
      if (ask_host([&] { client_->report_failure(std::move(error)); })) return;
    } else if (step.contains("worker_throws")) {
      write({{"event", "worker_throws"}});
      workers_.submit([text = step["worker_throws"].get<std::string>()] { throw std::runtime_error(text); });
      return;
    } else if (step.contains("close")) {
      write({{"event", "close"}});
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    }
    post_to_main_thread([self = weak_from_this()] {
      if (auto view = self.lock()) view->next_step();
    });
  }

  // Posts a web message as the page's bridge script does; a reply goes on with the script.
  // False when the call to the host failed.
  bool post(const std::string& from, const std::string& message, const std::string& throw_text) {
    std::string page = from;
    std::function<void(std::string)> send = [self = weak_from_this(), message, throw_text](std::string framed) {
      auto view = self.lock();
      if (!view) return;
      if (!throw_text.empty()) throw std::runtime_error(throw_text);
      const auto colon = framed.find(':');
      const auto answer = nlohmann::json::parse(framed.substr(colon + 1));
      if (answer.contains("value") && answer["value"].is_object() && answer["value"].contains("rid")) {
        view->last_rid_ = answer["value"]["rid"];
      }
      const auto sent = message.find(':');
      view->write({{"event", "reply"},
                   {"number", framed.substr(0, colon)},
                   {"sent_number", message.substr(0, sent)},
                   {"call", nlohmann::json::parse(message.substr(sent + 1), nullptr, false)},
                   {"reply", answer}});
      view->next_step();
    };
    return ask_host([&] { client_->page_message(std::move(page), message, std::move(send)); });
  }

  void act_on_window(const std::string& action) {
    write({{"event", "window_action"}, {"action", action}});
    if (action == "resize") {
      SetWindowPos(window_, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
    } else if (action == "move") {
      SetWindowPos(window_, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else if (action == "minimize") {
      ShowWindow(window_, SW_MINIMIZE);
    } else if (action == "restore") {
      ShowWindow(window_, SW_RESTORE);
    } else if (action == "focus") {
      SetFocus(nullptr);
      SetFocus(window_);
    }
  }

  // What the system does when the window reaches a display of another scale: the
  // suggested outer rectangle keeps the client area's size in 96-dpi units.
  void change_dpi(UINT dpi) {
    RECT client{};
    GetClientRect(window_, &client);
    const UINT before = GetDpiForWindow(window_);
    RECT suggested{0, 0, MulDiv(client.right, static_cast<int>(dpi), static_cast<int>(before)),
                   MulDiv(client.bottom, static_cast<int>(dpi), static_cast<int>(before))};
    AdjustWindowRectExForDpi(&suggested, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi);
    OffsetRect(&suggested, -suggested.left + 10, -suggested.top + 10);
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    record_window();
  }

  void write(const nlohmann::json& line) {
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), report_);
    std::fflush(report_);
  }

  HWND window_;
  std::shared_ptr<const WebViewClient> client_;
  nlohmann::json steps_;
  std::FILE* report_;
  std::size_t at_ = 0;
  std::string page_;
  nlohmann::json last_rid_;
  std::uint64_t sent_ = 0;
  bool started_ = false;
  bool window_recorded_ = false;
  bool out_of_memory_ = false;
  updater::ThreadPool workers_{1, "scripted-jobs"};  // last: joined first
};

}  // namespace

Result<std::shared_ptr<WindowWebView>> create_web_view(HWND parent, std::shared_ptr<const WebViewClient> client) {
  const wchar_t* script_file = _wgetenv(L"VELMO_TEST_PAGE_SCRIPT");
  const wchar_t* report_file = _wgetenv(L"VELMO_TEST_REPORT");
  if (!script_file || !report_file) return fail("the scripted web view needs VELMO_TEST_PAGE_SCRIPT and VELMO_TEST_REPORT");
  std::ifstream in(script_file, std::ios::binary);
  auto steps = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!steps.is_array()) return fail("the page script is not a JSON array");
  std::FILE* report = _wfopen(report_file, L"wb");
  if (!report) return fail("the report file cannot be written");
  return std::shared_ptr<WindowWebView>(
      std::make_shared<ScriptedWebView>(parent, std::move(client), std::move(steps), report));
}

}  // namespace velmo::host
