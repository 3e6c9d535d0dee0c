#pragma once

#include <string_view>

#include "platform/data/DateTime.h"
#include "server/store/SeedData.h"

namespace server {

// Fictional demo data for a new store: the regions "01" to "13" and the
// province-wide "99", operators "8001" to "8005" (logging in, on a store with
// logins, as `loginPrefix` followed by the worker number), subscribers (most
// with a profile), and a few hundred messages dated from two calendar months
// before `today` up to `today` (up to its time of day, when it has one), some
// answered and some not. The same `today` always gives the same data.
SeedData DemoSeedData(vcl::TDateTime today, std::string_view loginPrefix = "op");

}  // namespace server
