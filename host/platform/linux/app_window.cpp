// Creating a configured window and locking it to the asset origin.
#include "platform/linux/app_window.hpp"

#include "platform/linux/automation.hpp"
#include "platform/linux/web_bridge.hpp"
#include "platform/linux/window_icon.hpp"

namespace velmo::host {
namespace {

// Builds a GTK window around a web view and ties both to the application. The bridge's content
// manager goes into the web view as it is constructed, the navigation check is connected before
// the start page loads, and a close request is passed on without destroying anything. The window
// and the web view are each held by a reference of their own, which the destructor gives back once
// the close handler is disconnected.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer origin) {
  // Other decisions, such as those about responses, are left to WebKit: FALSE lets its default
  // handling go on.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const NavigationTarget target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                      ? NavigationTarget::new_window
                                      : NavigationTarget::this_view;
  // A missing address is checked as an empty string. The origin is the heap copy made in create.
  if (!navigation_allowed(uri ? uri : "", *static_cast<const std::string*>(origin), target)) {
    // TRUE stops further handling, so the default handler cannot allow what was just ignored.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void apply_window_settings(GtkWindow* window, const manifest::WindowDefinition& d) {
  gtk_window_set_title(window, d.title.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(d.width), static_cast<gint>(d.height));
  GdkGeometry hints{};
  int mask = 0;
  // GTK takes width and height limits as a pair, so a missing half gets a value that does not
  // limit: 0 here, G_MAXINT16 below. A maximum width of 1200 alone becomes 1200 by 32767.
  if (d.min_width || d.min_height) {
    hints.min_width = static_cast<gint>(d.min_width.value_or(0));
    hints.min_height = static_cast<gint>(d.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    hints.max_width = static_cast<gint>(d.max_width.value_or(G_MAXINT16));
    hints.max_height = static_cast<gint>(d.max_height.value_or(G_MAXINT16));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_accept_focus(window, d.focusable);
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

Result<std::unique_ptr<AppWindow>> AppWindow::create(const manifest::WindowDefinition& definition,
                                                     const WindowServices& services) {
  std::unique_ptr<AppWindow> window(new AppWindow());
  window->label_ = definition.label;

  WebKitUserContentManager* content =
      make_bridge_content_manager({definition.label, definition.label, services.asset_origin, services.router});
  // These properties can be set only during construction, so the context, the content manager and
  // the automation flag must all be ready by now.
  window->web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", services.web_context,
                                                   "user-content-manager", content, "is-controlled-by-automation",
                                                   web_views_controlled_by_automation(), nullptr));
  bind_bridge_view(content, window->web_view_);
  // Fetched while this function still holds its reference to the content manager; after the unref
  // below, the web view keeps the manager alive.
  const std::shared_ptr<WebView> page = bridge_web_view(content);
  g_object_unref(content);
  // Turns the floating reference into one this object owns, so the container's later removal of
  // the view does not free it.
  g_object_ref_sink(window->web_view_);

  WebKitSettings* settings = webkit_web_view_get_settings(window->web_view_);
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  if (services.acceleration) webkit_settings_set_hardware_acceleration_policy(settings, *services.acceleration);
  // The handler outlives this call and the services passed to it, so it gets its own copy of the
  // origin, deleted when the signal connection goes.
  auto* origin = new std::string(services.asset_origin);
  g_signal_connect_data(window->web_view_, "decide-policy", G_CALLBACK(on_decide_policy), origin,
                        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                        GConnectFlags{});

  window->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK holds its own reference to a top-level window. This second one keeps window_ valid until
  // the destructor's unref, even after gtk_widget_destroy.
  g_object_ref_sink(window->window_);
  apply_window_settings(GTK_WINDOW(window->window_), definition);
  if (services.icon) set_window_icon(GTK_WINDOW(window->window_), *services.icon);
  gtk_container_add(GTK_CONTAINER(window->window_), GTK_WIDGET(window->web_view_));
  // Kept on the heap because its address is the signal's data, and the destructor finds the
  // handler by that same address.
  window->on_closed_ = std::make_unique<std::function<void()>>(services.on_closed);
  g_signal_connect(window->window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer closed) -> gboolean {
                     (*static_cast<std::function<void()>*>(closed))();
                     return TRUE;  // the application decides when windows go
                   }),
                   window->on_closed_.get());

  page->navigate(start_page_address(definition, services.asset_origin));
  // A window configured as not visible still loads its page; it is just not shown or presented.
  if (definition.visible) gtk_widget_show_all(window->window_);
  if (definition.focus && definition.visible) gtk_window_present(GTK_WINDOW(window->window_));
  return window;
}

AppWindow::~AppWindow() {
  if (window_) {
    // Must come before the destroy, and before on_closed_ is freed, so the handler cannot be
    // called with a dead pointer.
    g_signal_handlers_disconnect_by_data(window_, on_closed_.get());
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  if (web_view_) g_object_unref(web_view_);
}

std::string AppWindow::title() const {
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  return title ? title : "";
}

}  // namespace velmo::host
