#pragma once

#include "server/store/SqlScript.h"

// The schema's SQL files (server/sqlite/sql/), compiled into the program
// (see CMakeLists.txt).
namespace server::sqlite::sql {

using Script = SqlScript;

// A new store's layout.
extern const Script kCreate;
// The step of release 1.1 (schema version 1 to 2): the check it makes
// first, a query of the first entry whose moment does not convert, and the
// step itself, which takes :epoch.
extern const Script kStep1_1InvalidTime;
extern const Script kStep1_1;
// The step of release 1.2 (schema version 2 to 4): the entries put in the
// list's order where they are not, then the rest.
extern const Script kStep1_2ListOrder;
extern const Script kStep1_2;

}  // namespace server::sqlite::sql
