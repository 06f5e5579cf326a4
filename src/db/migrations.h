#pragma once

namespace velmora {

class Database;

inline constexpr int kSchemaVersion = 7;

// Creates the base tables when missing, turns foreign keys on, and runs the migration steps the
// practice still lacks, all in one transaction. Needs the lock held. Throws DbError.
void migrate(Database& db);

// Whether the file is at the schema this build writes (a new, empty file is not). Needs the lock.
bool schema_is_current(Database& db);

}  // namespace velmora
