// Serving the embedded files under the asset origin.
#include "platform/linux/asset_scheme.hpp"

#include <memory>

#include "framework/web_view.hpp"

namespace velmo::host {
namespace {

// Serves the embedded assets to WebKit through a custom URI scheme. Registration hands WebKit a
// heap-allocated state with the provider and the origin, and each request is answered from it,
// either with an error or with a stream over the asset's body. WebKit frees the state, but the
// provider is only pointed to and must outlive the context's use of it.
struct SchemeState {
  const manifest::AssetProvider* assets;
  std::string origin;
};

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<const SchemeState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<manifest::AssetResponse> answer = answer_asset_request(*state.assets, state.origin, uri);
  // An address outside the origin fails as a load error, not as a response with a status.
  if (!answer) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of the asset origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit may read the body after this function has returned, so the response moves to the heap.
  // The bytes point straight into its body without a copy, and the free function deletes the whole
  // object.
  auto served = std::make_unique<manifest::AssetResponse>(std::move(*answer));
  const gsize size = served->body.size();
  GBytes* bytes = g_bytes_new_with_free_func(served->body.data(), size,
                                             [](gpointer owner) { delete static_cast<manifest::AssetResponse*>(owner); },
                                             served.get());
  // Read before the release, which leaves served null.
  const int status = served->status;
  const std::string content_type = served->content_type;
  served.release();  // now owned by `bytes`
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The type also as a header, so that fetch() callers see it like any served file's.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the local references; the response keeps the stream, and the stream the bytes, for
  // as long as WebKit needs them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::string origin_scheme(std::string_view origin) {
  const auto end = origin.find("://");
  return std::string(origin.substr(0, end == std::string_view::npos ? 0 : end));
}

void register_asset_scheme(WebKitWebContext* context, const manifest::AssetProvider& assets,
                           std::string_view asset_origin) {
  const std::string scheme = origin_scheme(asset_origin);
  auto* state = new SchemeState{&assets, std::string(asset_origin)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, state,
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both settings apply to the whole scheme, whatever the host; the exact origin is checked for
  // each request in answer.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velmo::host
