#pragma once

#include "host/assets/asset_table.h"

namespace palvix::assets {

// The UI build's output, embedded at build time.
const AssetTable& ui_asset_table();

}  // namespace palvix::assets
