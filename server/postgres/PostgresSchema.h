#pragma once

namespace server::postgres {

class Connection;

// The schema version this build creates and works with.
inline constexpr int kSchemaVersion = 2;

// The version of the feedback schema in the connected database: 0 when the
// database has none. Needs no rights beyond connecting.
int SchemaVersion(Connection& connection);

// Refuses (StoreError) a database without the schema or with another
// version, changing nothing: an older one is for the administrator to
// upgrade with Migrate (workstation --init-store).
void RequireSchema(Connection& connection);

// Brings the database to this build's version in one transaction, under an
// advisory lock so that one migration runs at a time: a database without
// the schema gets the newest layout directly, an older version runs every
// step from its version on and operators' logins get what the steps added.
// A database at this version is left alone, a newer one refused untouched.
void Migrate(Connection& connection);

}  // namespace server::postgres
