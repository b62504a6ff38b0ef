#pragma once

#include <string_view>

#include "base/web_message.h"
#include "host/assets/asset_table.h"

namespace palvix::assets {

// Answers one app-scheme request from the asset table. Method, headers and body are ignored.
WebResponse answer_app_request(const AssetTable& table, std::string_view window_origin,
                               std::string_view uri);

}  // namespace palvix::assets
