#pragma once

namespace server::postgres {

class Connection;

// The schema version this build creates and works with.
inline constexpr int kSchemaVersion = 1;

// The version of the feedback schema in the connected database: 0 when the
// database has none. Needs no rights beyond connecting.
int SchemaVersion(Connection& connection);

// Refuses (StoreError) a database without the schema or with another version.
void RequireSchema(Connection& connection);

// Creates the schema in one transaction, when the database has none; a
// database already at this version is left alone, any other is refused.
void Migrate(Connection& connection);

}  // namespace server::postgres
