#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/patient.h"

namespace velmora {

class Database;

Patient create_patient(Database& db, const PatientCreate& input);
std::optional<Patient> get_patient(Database& db, const std::string& id);
std::vector<Patient> list_patients(Database& db);  // newest first
bool update_patient(Database& db, const std::string& id, const PatientUpdate& input);
bool delete_patient(Database& db, const std::string& id);  // with visits, plans and sessions
std::int64_t count_patients(Database& db);

}  // namespace velmora
