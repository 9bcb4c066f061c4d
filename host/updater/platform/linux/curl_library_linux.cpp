// libcurl through the dynamic loader, by the name of its shared object's ABI.
#include "updater/curl_library.hpp"

#include <dlfcn.h>

#include <type_traits>

namespace velmo::updater {
namespace {

// Loads libcurl, fills the function table by symbol name and initialises the library, giving null
// if any of these steps fails. curl_library runs this once and keeps the answer, so a failed load
// is not tried again. The table is static because callers hold its address until the program ends.
const CurlLibrary* open_library() {
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  static CurlLibrary functions;
  bool complete = true;
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    // One missing symbol keeps this false, whatever binds later, so a library lacking
    // curl_multi_poll is refused here instead of crashing at the call.
    complete = complete && slot != nullptr;
  };
  bind(functions.global_init, "curl_global_init");
  bind(functions.easy_init, "curl_easy_init");
  bind(functions.easy_setopt, "curl_easy_setopt");
  bind(functions.easy_getinfo, "curl_easy_getinfo");
  bind(functions.easy_cleanup, "curl_easy_cleanup");
  bind(functions.easy_strerror, "curl_easy_strerror");
  bind(functions.slist_append, "curl_slist_append");
  bind(functions.slist_free_all, "curl_slist_free_all");
  bind(functions.multi_init, "curl_multi_init");
  bind(functions.multi_add_handle, "curl_multi_add_handle");
  bind(functions.multi_remove_handle, "curl_multi_remove_handle");
  bind(functions.multi_perform, "curl_multi_perform");
  bind(functions.multi_poll, "curl_multi_poll");
  bind(functions.multi_wakeup, "curl_multi_wakeup");
  bind(functions.multi_info_read, "curl_multi_info_read");
  bind(functions.multi_cleanup, "curl_multi_cleanup");
  // The || skips global_init when a symbol is missing, as that pointer may itself be null.
  if (!complete || functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &functions;
}

}  // namespace

const CurlLibrary* curl_library() {
  // Threads arriving during the first call wait for it to finish and then share its result.
  static const CurlLibrary* const library = open_library();
  return library;
}

}  // namespace velmo::updater
