#pragma once

namespace server::postgres {

class Connection;

// The schema version this build creates and works with. The layout lives in
// the SQL files of sql/ (see PostgresSchema.cpp for the chain of steps).
inline constexpr int kSchemaVersion = 9;

// The version of the feedback schema in the connected database: 0 when the
// database has none. Needs no rights beyond connecting.
int SchemaVersion(Connection& connection);

// Refuses (StoreError) a database without the schema or with another
// version, changing nothing: an older release's is for the administrator to
// upgrade with Migrate (workstation --init-store); one of a development
// build that no release made cannot be upgraded, and the refusal says what
// to do instead.
void RequireSchema(Connection& connection);

// Brings the database to this build's version in one transaction, under a
// lock so that one migration runs at a time (the version table, which
// operators cannot lock; the advisory lock where there is no schema yet): a
// database without the schema gets the newest layout directly (create.sql,
// functions.sql, database.sql); a release's older version runs every step
// from its version on, then functions.sql, and operators' logins get what
// the functions added. A database at this version whose functions are
// another build's gets this build's (functions.sql and the grants); one
// with this build's is left alone without a lock. A newer version and a
// development build's are refused untouched. Every lock wait is bounded
// (5 s): one that runs out ends the migration with nothing changed and names
// the sessions holding it.
void Migrate(Connection& connection);

}  // namespace server::postgres
