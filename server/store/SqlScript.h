#pragma once

#include <string_view>

namespace server {

// One SQL file of a store's schema, compiled into the program: its path
// under the store's sql/ folder and its text (see server/store/EmbedSql.cmake
// and each store's SchemaScripts.h).
struct SqlScript {
  std::string_view file;
  std::string_view text;
};

}  // namespace server
