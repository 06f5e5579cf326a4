#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/patient.h"

namespace velmora {

class Database;

Patient create_patient(Database& db, const PatientCreate& input);
std::optional<Patient> get_patient(Database& db, const std::string& id);
// All patients, newest first, as a JSON array. Rows go straight from the statement into the
// text: the list is the largest answer the interface asks for.
std::string list_patients_json(Database& db);
bool update_patient(Database& db, const std::string& id, const PatientUpdate& input);
bool delete_patient(Database& db, const std::string& id);  // with visits, plans and sessions
std::int64_t count_patients(Database& db);

}  // namespace velmora
