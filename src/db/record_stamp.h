#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/audit_entry.h"
#include "models/dates.h"
#include "models/edit_conflict.h"

namespace velmora {

class Database;

// Every editable record carries a version, counted up by each write that changes it, and who
// (a server's login role, or this computer's signed-in practitioner) changed it last and when.
// `kind` is a record kind of the activity log: "patient", "visit", "plan", "session",
// "clinic_profile". Both need the lock held and a writing transaction begun.

// Counts the record's version up and says who changed it, and when (`at`, RFC 3339 UTC).
void stamp_change(Database& db, std::string_view kind, const std::string& id, const Seat& by,
                  const std::string& at = now_timestamp());

// Throws ConflictError when a field the caller changes (one of `written`, the changes its write
// made) holds something else than the caller loaded (`base`): another seat saved it meanwhile.
// `stored` lists the record's fields as they were before the write, as changes from nothing.
// Fields the caller does not change, or changes to what is stored already, never conflict.
void refuse_conflicts(Database& db, std::string_view kind, const std::string& id,
                      const EditBase& base, const std::vector<AuditChange>& stored,
                      const std::vector<AuditChange>& written);

}  // namespace velmora
