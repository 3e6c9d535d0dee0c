#pragma once

#include "server/store/SqlScript.h"

// The schema's SQL files (server/postgres/sql/), compiled into the program
// (see CMakeLists.txt). They take psql variables (SqlVariables.h); the
// values are this build's (SchemaSettings.h).
namespace server::postgres::sql {

using Script = SqlScript;

// A new store's tables, indexes and sequences.
extern const Script kCreate;
// Every function, view and trigger, and what operators are granted; run
// after kCreate and after a migration's steps.
extern const Script kFunctions;
// The database's own settings, after kCreate and by the step that added them.
extern const Script kDatabase;
// The step of release 1.2: schema version 1 to 8.
extern const Script kStep1_2;
// The step of release 1.3: schema version 8 to 9.
extern const Script kStep1_3;

}  // namespace server::postgres::sql
