// The asset table generated from tests/fixture-web for the resolution tests.
#pragma once

#include "velmo/manifest/asset_table.hpp"

namespace velmo::manifest {
AssetTable fixture_asset_table() noexcept;
}
