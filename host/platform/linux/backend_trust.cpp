// Pins the build's backend certificate (if any) for the backend's host.
#include "platform/linux/backend_trust.hpp"

#include <string>
#include <string_view>

#include "host_build_settings.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::host {
namespace {

// "https://127.0.0.1:8443/x" -> "127.0.0.1"; "https://[::1]:8443" -> "::1".
std::string url_host(std::string_view url) {
  const auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  // Cutting at the first slash, question mark or hash leaves host and port; with none of them the
  // search gives npos and substr keeps the whole rest.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // For "[::1]:8443" the closing bracket is at index 4, so substr(1, 3) gives "::1". The plain cut
  // at the first colon below would stop inside such an address.
  if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

std::future<GTlsCertificate*> read_backend_certificate() {
  return std::async(std::launch::async, []() -> GTlsCertificate* {
    if (build_settings::backend_certificate_pem.empty()) return nullptr;
    const std::string pem(build_settings::backend_certificate_pem);
    GError* error = nullptr;
    // Text that does not parse also ends as null with its message dropped, so the caller skips
    // pinning just as when none is set.
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
    g_clear_error(&error);
    return certificate;
  });
}

void trust_backend_certificate(WebKitWebContext* context, GTlsCertificate* certificate) {
  if (!certificate) return;
  const std::string host = url_host(manifest::build_settings::backend_url);
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
  // Ends the reference the reader created, so the caller must not use the pointer afterwards.
  g_object_unref(certificate);
}

}  // namespace velmo::host
