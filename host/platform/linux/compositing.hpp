// Whether the window's web view composites its page, chosen from the GL renderer. On a
// software rasteriser compositing costs start-up time and memory for no gain; on a real
// GPU WebKit's own choice stays.
#pragma once

#include <webkit2/webkit2.h>

#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::host {

// Whether `renderer` (a GL_RENDERER string) names a rasteriser that draws on the CPU.
bool is_software_renderer(std::string_view renderer);

// The acceleration policy for a renderer: never compositing on a software one or when
// none could be read (empty), WebKit's default (nullopt) on a GPU.
std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy_for(std::string_view renderer);

// Starts reading the GL renderer string on a thread of its own, so that loading the GL
// driver overlaps the rest of start-up. The result is empty when it cannot be read;
// the last copy of the future waits for the thread when it goes.
std::shared_future<std::string> probe_gl_renderer();

}  // namespace velmo::host
