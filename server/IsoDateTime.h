#pragma once

#include <string>
#include <string_view>

#include "platform/data/DateTime.h"

namespace server {

// The store keeps times as "yyyy-MM-dd hh:mm:ss" text, whose byte order is
// time order, whatever short-date setting the requests use.
std::string ToIsoText(vcl::TDateTime value);
// Throws StoreError when the text is not of that form.
vcl::TDateTime FromIsoText(std::string_view text);

}  // namespace server
