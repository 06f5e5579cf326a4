#pragma once

#include "db/database.h"

namespace velmora {

// Whether the practice on the clinic server is at this version's schema. Throws, saying what
// to do, for one of a newer version, and for one that needs its tables made or brought up to
// date by a login that may not change them (staff logins only read and write rows; the tables
// are the practice owner's). Needs the lock held; writes nothing.
bool check_server_practice(Database& db);

// Throws, saying who may, unless this login may replace the whole practice on the server, as an
// archive's import does: emptying the activity log lifts a guard only its owner may lift. Needs
// the lock held; writes nothing.
void check_may_replace_server_practice(Database& db);

}  // namespace velmora
