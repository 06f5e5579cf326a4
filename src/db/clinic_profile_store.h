#pragma once

#include <optional>

#include "models/clinic_profile.h"

namespace velmora {

class Database;

std::optional<ClinicProfile> get_clinic_profile(Database& db);
// Replaces every field: one left out is stored as NULL.
ClinicProfile upsert_clinic_profile(Database& db, const ClinicProfileUpdate& input);

}  // namespace velmora
