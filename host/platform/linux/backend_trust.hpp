// The backend certificate a development build trusts: a build that talks to a local
// backend over loopback pins that backend's own certificate for its host, so that the
// certificate checks stay on. Builds for a real backend pin nothing.
#pragma once

#include <webkit2/webkit2.h>

#include <future>

namespace velmo::host {

// The build's certificate, read on a thread of its own: reading it loads the TLS
// libraries, which so happens beside the window's set-up. Null when it pins none.
std::future<GTlsCertificate*> read_backend_certificate();

// Pins `certificate` (when not null) for the backend's host, and releases it.
void trust_backend_certificate(WebKitWebContext* context, GTlsCertificate* certificate);

}  // namespace velmo::host
