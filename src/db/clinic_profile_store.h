#pragma once

#include <optional>

#include "models/audit_entry.h"
#include "models/clinic_profile.h"
#include "models/edit_conflict.h"

namespace velmora {

class Database;

std::optional<ClinicProfile> get_clinic_profile(Database& db);
// Replaces every field: one left out is stored as NULL. With a `base`, only the fields named
// there are written; the others keep what is stored.
// Records the fields it changes in the activity log, in the same transaction.
// A ConflictError, with nothing written, when a field changed from `base` meanwhile.
ClinicProfile upsert_clinic_profile(Database& db, const ClinicProfileUpdate& input, const Seat& by,
                                    const EditBase& base = {});

}  // namespace velmora
