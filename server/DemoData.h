#pragma once

#include "platform/data/DateTime.h"

struct sqlite3;

namespace server {

// Fills a freshly created store with fictional demo data: the regions "01" to
// "13" and the province-wide "99", operators "8001" to "8005", subscribers
// (most with a profile), and a few hundred messages dated from two calendar
// months before `today` up to `today`, some answered and some not. The same
// `today` always gives the same data.
void SeedDemoData(sqlite3* db, vcl::TDateTime today);

}  // namespace server
