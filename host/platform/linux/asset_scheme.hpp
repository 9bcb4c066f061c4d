// The asset origin's scheme on WebKitGTK: registered secure and CORS-enabled, and
// every request under the asset origin answered through the manifest's request
// resolution from the embedded asset table.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "velmo/manifest/asset_table.hpp"

namespace velmo::host {

// "velmo://localhost" -> "velmo".
std::string origin_scheme(std::string_view origin);

// `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const manifest::AssetProvider& assets,
                           std::string_view asset_origin);

}  // namespace velmo::host
