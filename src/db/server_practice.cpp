/*
 * Asks the server what the current login may do before tables are changed or replaced, and turns a
 * lack of rights into a message that names who can help.
 */
#include "db/server_practice.h"

#include <string>

#include "db/migrations.h"

namespace velmora {

bool check_server_practice(Database& db) {
    const int version = schema_version(db);
    refuse_newer_schema(db, version);
    // A current schema returns before any privilege is asked for, so staff logins that may not
    // create tables can work with it.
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

void check_may_replace_server_practice(Database& db) {
    auto owner = db.prepare(
        "SELECT pg_has_role(current_user, relowner, 'USAGE')::integer, current_user::text, "
        "pg_get_userbyid(relowner)::text FROM pg_class WHERE oid = to_regclass('audit_log')");
    // to_regclass gives NULL when there is no audit_log, so no row comes back and the check
    // passes. A login holding the owner's privileges through role membership passes too.
    if (!owner.step() || owner.int64(0) != 0) return;
    throw DbError("Only the practice's owner (" + owner.text(2) +
                  ") may replace the practice on the clinic server, and the login " +
                  owner.text(1) +
                  " is not: the clinic's technician imports the archive on the server as the "
                  "owner.");
}

}  // namespace velmora
