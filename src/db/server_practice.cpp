#include "db/server_practice.h"

#include <string>

#include "db/migrations.h"

namespace velmora {
namespace {

// The schema version the server's practice carries; 0 before its tables are made.
std::int64_t server_schema_version(Database& db) {
    auto exists = db.prepare("SELECT (to_regclass('schema_version') IS NOT NULL)::integer");
    exists.step();
    if (exists.int64(0) == 0) return 0;
    auto version = db.prepare("SELECT COALESCE(max(version), 0) FROM schema_version");
    version.step();
    return version.int64(0);
}

}  // namespace

bool check_server_practice(Database& db) {
    const auto version = server_schema_version(db);
    if (version > kSchemaVersion)
        throw DbError(
            "The practice on the clinic server was set up by a newer version of Velmora "
            "(schema " +
            std::to_string(version) + "; this version knows " + std::to_string(kSchemaVersion) +
            "): update Velmora on this computer.");
    if (version == kSchemaVersion) return true;
    auto may_create = db.prepare(
        "SELECT has_schema_privilege(current_schema(), 'CREATE')::integer, current_user::text");
    may_create.step();
    if (may_create.int64(0) == 0)
        throw DbError("The practice on the clinic server needs its tables " +
                      std::string(version == 0 ? "made" : "brought up to date") +
                      " for this version of Velmora, which the login " + may_create.text(1) +
                      " may not do: the clinic's technician runs setup-clinic-server on the "
                      "server.");
    return false;
}

}  // namespace velmora
