#pragma once

#include "db/database.h"

namespace velmora {

// Whether the practice on the clinic server is at this version's schema. Throws, saying what
// to do, for one of a newer version, and for one that needs its tables made or brought up to
// date by a login that may not change them (staff logins only read and write rows; the tables
// are the practice owner's). Needs the lock held; writes nothing.
bool check_server_practice(Database& db);

}  // namespace velmora
