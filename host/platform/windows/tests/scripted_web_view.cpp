// A scripted stand-in for the window's web view, for the tests under Wine, where no
// WebView2 runtime exists. It makes the calls a real web view makes, through the same
// WebViewClient: it asks whether it may navigate, loads each page from the asset table,
// posts the page's bridge messages and receives the replies and channel scripts.
//
// The page's part comes from the JSON file named by VELMO_TEST_PAGE_SCRIPT, an array of
// steps run in order on the main thread, each after the previous one's reply:
//   {"navigate": url}       ask, and when allowed load the page from the table
//   {"fetch": url}          load a file of the page from the table
//   {"call": message}       post a bridge message ({"cmd", "args"}); the text "$rid" in
//                           its arguments stands for the "rid" of the last reply that had one; with
//                           "from": url, as if the page at url had posted it
//   {"close": true}         close the window, as the user would
// What happened goes to the file named by VELMO_TEST_REPORT, one JSON object a line,
// written through at once: the program may end before the script does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/windows/main_thread.hpp"
#include "platform/windows/web_view_client.hpp"

namespace velmo::host {
namespace {

class ScriptedWebView final : public WebView, public std::enable_shared_from_this<ScriptedWebView> {
 public:
  ScriptedWebView(HWND window, std::shared_ptr<const WebViewClient> client, nlohmann::json steps, std::FILE* report)
      : window_(window), client_(std::move(client)), steps_(std::move(steps)), report_(report) {}
  ~ScriptedWebView() override { std::fclose(report_); }

  void navigate(const std::string& url) override {
    const bool allowed = client_->navigation_allowed(url);
    nlohmann::json seen{{"event", "navigate"}, {"url", url}, {"allowed", allowed}};
    if (allowed) {
      page_ = url;
      add_answer(seen, url);
    }
    write(seen);
    // The page runs its script once it has loaded, after the window is shown.
    if (!started_) {
      started_ = true;
      post_to_main_thread([self = weak_from_this()] {
        if (auto view = self.lock()) view->next_step();
      });
    }
  }

  void run_page_script(const std::string& script) override { write({{"event", "script"}, {"text", script}}); }

 private:
  void add_answer(nlohmann::json& seen, const std::string& url) {
    auto answer = client_->asset_request(url);
    if (!answer) return;
    const std::string body(answer->body.begin(), answer->body.end());
    seen["status"] = answer->status;
    seen["type"] = answer->content_type;
    seen["bytes"] = body.size();
    seen["head"] = body.substr(0, 2048);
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
           {"icon", SendMessageW(window_, WM_GETICON, ICON_BIG, 0) != 0}});
  }

  void next_step() {
    if (!window_recorded_) {
      window_recorded_ = true;
      record_window();
    }
    if (at_ >= steps_.size()) return;
    const nlohmann::json step = steps_[at_++];
    if (step.contains("navigate")) {
      navigate(step["navigate"].get<std::string>());
    } else if (step.contains("fetch")) {
      nlohmann::json seen{{"event", "fetch"}, {"url", step["fetch"]}};
      add_answer(seen, step["fetch"].get<std::string>());
      write(seen);
    } else if (step.contains("call")) {
      std::string text = step["call"].dump();
      const std::string marker = "\"$rid\"";
      if (const auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), last_rid_.dump());
      client_->page_message(step.value("from", page_), text, [self = weak_from_this(), text](std::string reply) {
        auto view = self.lock();
        if (!view) return;
        const auto answer = nlohmann::json::parse(reply);
        if (answer.contains("value") && answer["value"].is_object() && answer["value"].contains("rid")) {
          view->last_rid_ = answer["value"]["rid"];
        }
        view->write({{"event", "reply"}, {"call", nlohmann::json::parse(text)}, {"reply", answer}});
        view->next_step();
      });
      return;  // the reply goes on
    } else if (step.contains("close")) {
      write({{"event", "close"}});
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    }
    post_to_main_thread([self = weak_from_this()] {
      if (auto view = self.lock()) view->next_step();
    });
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
  bool started_ = false;
  bool window_recorded_ = false;
};

}  // namespace

Result<std::shared_ptr<WebView>> create_web_view(HWND parent, std::shared_ptr<const WebViewClient> client) {
  const wchar_t* script_file = _wgetenv(L"VELMO_TEST_PAGE_SCRIPT");
  const wchar_t* report_file = _wgetenv(L"VELMO_TEST_REPORT");
  if (!script_file || !report_file) return fail("the scripted web view needs VELMO_TEST_PAGE_SCRIPT and VELMO_TEST_REPORT");
  std::ifstream in(script_file, std::ios::binary);
  auto steps = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!steps.is_array()) return fail("the page script is not a JSON array");
  std::FILE* report = _wfopen(report_file, L"wb");
  if (!report) return fail("the report file cannot be written");
  return std::shared_ptr<WebView>(std::make_shared<ScriptedWebView>(parent, std::move(client), std::move(steps), report));
}

}  // namespace velmo::host
