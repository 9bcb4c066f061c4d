// Creating a configured window on Windows.
#include "platform/windows/app_window.hpp"

#include <cmath>

#include "framework/fatal.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmo::host {
namespace {

// Creates a native window filled by a web view and keeps the two in step. AppWindow::create makes
// the window hidden, routes its messages to the object, places it for its display's dpi, adds icon
// and web view, loads the start page and only then shows it. Afterwards messages pass from
// procedure to handle, which applies the size limits and forwards size, visibility, movement and
// focus. Configured lengths are in 96-dpi units and are converted through dpi_ whenever they are
// used.
constexpr const wchar_t* window_class = L"VelmoWindow";

DWORD window_style(const manifest::WindowDefinition& d) {
  // Without decorations there is no frame or caption button, so the resize, maximize and minimize
  // settings are not consulted.
  if (!d.decorations) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!d.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  // Maximizing changes the size too, so a window that is not resizable loses this button even when
  // it is marked maximizable.
  if (!d.maximizable || !d.resizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!d.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

Status register_window_class() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows expects a system colour here as its index plus one.
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = window_class;
  // Every window creation registers the class again; from the second one on it already exists,
  // which counts as success.
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("the window class could not be registered: " + system_error_text(GetLastError()));
  }
  return Status::success();
}

}  // namespace

// Returns null for an image whose sides and byte count disagree, or when a bitmap cannot be made.
// The caller owns the icon and must destroy it.
HICON icon_from_rgba(const manifest::RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // Read as a little-endian 32-bit value, these masks put each pixel in memory as blue, green,
  // red, alpha.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Red and blue change places: the bytes 10 20 30 255 become 30 20 10 255. The size check above
  // guarantees whole groups of four.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  // With an alpha channel the mask is not used, but the icon needs one.
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

// From the point where the object exists, each early return destroys a half-built window, so the
// destructor has to cope with a missing web view, window or icon.
Result<std::unique_ptr<AppWindow>> AppWindow::create(const manifest::WindowDefinition& definition,
                                                     const WindowServices& services) {
  if (auto registered = register_window_class(); !registered) return Failure{registered.error()};
  auto title = to_wide(definition.title);
  if (!title) return fail("window " + definition.label + " has a title that is not valid text");

  std::unique_ptr<AppWindow> window(new AppWindow());
  window->label_ = definition.label;
  window->on_closed_ = services.on_closed;
  window->style_ = window_style(definition);
  window->ex_style_ =
      (definition.always_on_top ? WS_EX_TOPMOST : 0) | (definition.skip_taskbar ? WS_EX_TOOLWINDOW : 0);
  // With only one minimum given the other becomes 0, which leaves that direction bounded by the
  // frame alone.
  if (definition.min_width || definition.min_height) {
    window->min_width_ = definition.min_width.value_or(0);
    window->min_height_ = definition.min_height.value_or(0);
  }
  // handle applies both maxima together, so a missing one needs a large value; 0 would shrink that
  // direction to the frame.
  if (definition.max_width || definition.max_height) {
    window->max_width_ = definition.max_width.value_or(32767);
    window->max_height_ = definition.max_height.value_or(32767);
  }
  // Made hidden first: its size and place follow from the dpi of the display it is on.
  window->window_ = CreateWindowExW(window->ex_style_, window_class, title->c_str(), window->style_, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  if (!window->window_) {
    return fail("window " + definition.label + " could not be created: " + system_error_text(GetLastError()));
  }
  // The object pointer is stored before the procedure that reads it is installed. It stays valid
  // when the unique_ptr is moved, since the object itself does not move.
  SetWindowLongPtrW(window->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  SetWindowLongPtrW(window->window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  // A result of 0 means the call failed, and dpi_ then keeps the value it had.
  if (const UINT dpi = GetDpiForWindow(window->window_)) window->dpi_ = dpi;
  window->place(definition);
  if (services.icon) {
    window->icon_ = icon_from_rgba(*services.icon);
    if (window->icon_) {
      // The window does not take ownership of the icon, so icon_ must stay alive until the window
      // is destroyed.
      SendMessageW(window->window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_));
      SendMessageW(window->window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_));
    }
  }

  auto client = std::make_shared<WebViewClient>(
      BridgeEndpoint{definition.label, definition.label, services.asset_origin, services.router}, *services.assets,
      services.web_view, services.backend, services.on_failed);
  auto web_view = create_web_view(window->window_, client);
  if (!web_view) return Failure{web_view.error()};
  window->web_view_ = std::move(web_view).value();
  // The client is needed to create the web view and so can learn of it only now. Navigation comes
  // last, when the client is attached and the bounds are set.
  client->attach(window->web_view_);
  window->follow_client_area();
  window->web_view_->navigate(start_page_address(definition, services.asset_origin));

  if (definition.visible) {
    // Maximized takes precedence over focus; with neither, the window appears without being
    // activated.
    ShowWindow(window->window_, definition.maximized ? SW_SHOWMAXIMIZED
                                : definition.focus  ? SW_SHOWNORMAL
                                                    : SW_SHOWNOACTIVATE);
  }
  return window;
}

AppWindow::~AppWindow() {
  web_view_.reset();  // before the window it fills
  if (window_) {
    // DestroyWindow sends further messages; with the default procedure back in place they cannot
    // reach this object while it is being destroyed.
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(window_);
  }
  if (icon_) DestroyIcon(icon_);
}

std::string AppWindow::title() const {
  // The extra character is room for the terminating null. A title of 4 characters gets a buffer of
  // 5, and the count returned below cuts it back to 4.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
  return to_utf8(text);
}

LONG AppWindow::scaled(double length) const {
  // At 144 dpi a length of 800 becomes 800 * 144 / 96 = 1200 pixels.
  return static_cast<LONG>(std::lround(length * dpi_ / USER_DEFAULT_SCREEN_DPI));
}

// Turns a client size in 96-dpi units into the pixel size with frame and caption. It reads the
// styles and dpi_, so these must be set first.
SIZE AppWindow::outer_size(double width, double height) const {
  RECT rect{0, 0, scaled(width), scaled(height)};
  AdjustWindowRectExForDpi(&rect, style_, FALSE, ex_style_, dpi_);
  // The adjusted rectangle can start at negative coordinates, so the size is the difference of its
  // edges.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void AppWindow::place(const manifest::WindowDefinition& definition) {
  const SIZE size = outer_size(definition.width, definition.height);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  POINT at{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // If the monitor cannot be read, a centred window falls through to its configured position, if
  // it has one.
  if (definition.center && GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    // On a work area from 0 to 1920, a window 1000 wide starts at (1920 - 1000) / 2 = 460. Adding
    // the left and top edges allows for taskbars and other displays.
    at = {work.left + (work.right - work.left - size.cx) / 2, work.top + (work.bottom - work.top - size.cy) / 2};
  } else if (definition.x && definition.y) {
    at = {scaled(*definition.x), scaled(*definition.y)};
  } else {
    // Without both coordinates the window stays where the system put it at creation, and only its
    // size changes.
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(window_, nullptr, at.x, at.y, size.cx, size.cy, flags);
}

void AppWindow::follow_client_area() {
  // Size messages can arrive before create has made the web view, for instance from place.
  if (!web_view_) return;
  RECT client{};
  GetClientRect(window_, &client);
  web_view_->set_bounds(client);
}

LRESULT CALLBACK AppWindow::procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  return guard_main_thread([&] {
    // The object is found through the window's user data; with none stored, the message gets the
    // system's default handling.
    auto* window = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    return window ? window->handle(message, wparam, lparam) : DefWindowProcW(handle, message, wparam, lparam);
  });
}

// A case that returns has fully answered its message; one that breaks goes on to the default
// handling at the end.
LRESULT AppWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // The system expects these limits as outer sizes in pixels, so they are worked out on each
      // request with the current dpi_.
      if (min_width_ || min_height_) {
        const SIZE least = outer_size(min_width_, min_height_);
        limits->ptMinTrackSize = {least.cx, least.cy};
      }
      if (max_width_ || max_height_) {
        const SIZE most = outer_size(max_width_, max_height_);
        limits->ptMaxTrackSize = {most.cx, most.cy};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // To another display's scale: the system's suggested place keeps the window's size
      // in 96-dpi units.
      dpi_ = LOWORD(wparam);
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      // dpi_ is already updated here, because this call can trigger a size limit request that
      // scales with it.
      SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // Notifications the web view follows; the system's handling goes on after it.
    case WM_SIZE:
      if (web_view_) {
        web_view_->set_visible(wparam != SIZE_MINIMIZED);
        // A minimized window has no useful client area, so the web view keeps its last bounds
        // until the window is restored.
        if (wparam != SIZE_MINIMIZED) follow_client_area();
      }
      break;
    case WM_SHOWWINDOW:
      if (web_view_) web_view_->set_visible(wparam != FALSE);
      break;
    case WM_MOVE:
      if (web_view_) web_view_->parent_moved();
      break;
    case WM_SETFOCUS:
      if (web_view_) web_view_->focus();
      break;
    case WM_CLOSE:
      // The application decides when windows go.
      if (on_closed_) on_closed_();
      // The default handling would destroy the window, so the message ends here and the window
      // stays until its AppWindow goes.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace velmo::host
