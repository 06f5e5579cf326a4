#include "db/server_practice.h"

#include <string>

#include "db/migrations.h"

namespace velmora {

bool check_server_practice(Database& db) {
    const int version = schema_version(db);
    refuse_newer_schema(db, version);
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
