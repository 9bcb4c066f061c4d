// libcurl, opened by the first transfer rather than when the program starts. Linked at
// start, the library and the TLS, LDAP and SSH libraries it brings cost the start-up
// about 30 ms of loading and binding before the window could open, for an update check
// that runs seconds after the page has shown.
#pragma once

#include <curl/curl.h>

namespace velmo::updater {

// The functions the updater calls, under names that curl.h's checking macros leave alone.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* handle);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* handle);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* handle);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned int extra_count, int timeout_ms, int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
};

// The library, opened and globally initialised on the first call (from any thread), or
// null when it cannot be. It stays open until the program ends.
const CurlLibrary* curl_library();

}  // namespace velmo::updater
