#pragma once

namespace server::postgres {

class Connection;

// The schema version this build creates and works with.
inline constexpr int kSchemaVersion = 8;

// The version of the feedback schema in the connected database: 0 when the
// database has none. Needs no rights beyond connecting.
int SchemaVersion(Connection& connection);

// Refuses (StoreError) a database without the schema or with another
// version, changing nothing: an older one is for the administrator to
// upgrade with Migrate (workstation --init-store).
void RequireSchema(Connection& connection);

// Brings the database to this build's version in one transaction, under a
// lock so that one migration runs at a time (the version table, which
// operators cannot lock; the advisory lock where there is no schema yet): a
// database without the schema gets the newest layout directly, an older
// version runs every step from its version on and operators' logins get
// what the steps added. A database at this version is left alone, a newer
// one refused untouched. Every lock wait is bounded (5 s): one that runs out
// ends the migration with nothing changed and names the sessions holding it.
void Migrate(Connection& connection);

}  // namespace server::postgres
