#pragma once

namespace velmora {

class Database;

inline constexpr int kSchemaVersion = 6;

// Creates the base tables when missing, turns foreign keys on, and runs the migration steps the
// file still lacks, each in its own transaction. Needs the lock held. Throws DbError.
void migrate(Database& db);

}  // namespace velmora
