// Reading the GL renderer through EGL without a window: Mesa's surfaceless platform picks
// the same render device (or software fallback) the web process draws with.
#include "platform/linux/compositing.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace velmo::host {
namespace {

std::string read_renderer(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return {};
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return {};
  std::string renderer;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = text;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
  return renderer;
}

// Mesa's surfaceless platform where there is one; otherwise the default display (another
// vendor's EGL, which needs no window to make a context current either).
EGLDisplay renderer_display() {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  const bool surfaceless =
      extensions && std::string_view(extensions).find("EGL_MESA_platform_surfaceless") != std::string_view::npos;
  auto get_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (surfaceless && get_display) return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// A GPU shows up as a render node. Without one Mesa can only rasterise on the CPU, and
// starting its EGL here just to read that name kept threads alive past the program's
// end, so that the window sometimes did not close.
bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

std::string gl_renderer() {
  if (!has_render_node()) return {};
  EGLDisplay display = renderer_display();
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return {};
  std::string renderer = read_renderer(display);
  eglTerminate(display);
  eglReleaseThread();
  return renderer;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // Mesa's CPU rasterisers and the generic fallbacks. A GPU's name may carry "LLVM" (the
  // shader compiler of AMD's drivers), so only whole rasteriser names count.
  static constexpr std::array<std::string_view, 6> software{"llvmpipe", "softpipe", "software rasterizer",
                                                           "swrast", "swr", "lavapipe"};
  const std::string name = lower(renderer);
  return std::ranges::any_of(software, [&](std::string_view word) {
    for (std::size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
      const auto boundary = [&](std::size_t i) {
        return i >= name.size() || !std::isalnum(static_cast<unsigned char>(name[i]));
      };
      if ((at == 0 || boundary(at - 1)) && boundary(at + word.size())) return true;
    }
    return false;
  });
}

std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy_for(std::string_view renderer) {
  // No renderer could be read: GL does not work here, and compositing would run on the CPU
  // if at all.
  if (renderer.empty() || is_software_renderer(renderer)) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  return std::nullopt;
}

std::shared_future<std::string> probe_gl_renderer() { return std::async(std::launch::async, gl_renderer).share(); }

}  // namespace velmo::host
