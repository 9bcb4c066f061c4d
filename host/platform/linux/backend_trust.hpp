// The backend certificate a development build trusts: a build that talks to a local
// backend over loopback pins that backend's own certificate for its host, so that the
// certificate checks stay on. Builds for a real backend pin nothing.
#pragma once

#include <webkit2/webkit2.h>

namespace velmo::host {

void trust_backend_certificate(WebKitWebContext* context);

}  // namespace velmo::host
