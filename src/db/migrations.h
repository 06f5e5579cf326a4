#pragma once

#include <array>
#include <string_view>

namespace velmora {

class Database;

inline constexpr int kSchemaVersion = 9;

// Creates the base tables when missing, turns foreign keys on, and runs the migration steps the
// practice still lacks, all in one transaction. Needs the lock held. Throws DbError, also for a
// practice of a newer schema, which it leaves untouched.
void migrate(Database& db);

// The practice's tables, each with the column that orders its rows, in an order in which every
// row's references come before it.
struct PracticeTable {
    std::string_view name;
    std::string_view order_by;
};
inline constexpr std::array<PracticeTable, 6> kPracticeTables{{
    {"clinic_profile", "id"},
    {"patients", "id"},
    {"visits", "id"},
    {"treatment_plans", "id"},
    {"plan_sessions", "id"},
    {"audit_log", "seq"},
}};

// Empties every practice table, the activity log included, for a restore that writes them all
// again in the same transaction. Needs the lock held and a transaction begun.
void clear_practice_tables(Database& db);

// The schema version the practice carries; 0 before its tables are made. Needs the lock.
int schema_version(Database& db);

// Throws DbError, saying what to do, when the practice was written by a newer build.
void refuse_newer_schema(const Database& db, int version);

// Whether the file is at the schema this build writes (a new, empty file is not). Needs the lock.
bool schema_is_current(Database& db);

}  // namespace velmora
