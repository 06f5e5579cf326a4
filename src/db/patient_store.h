#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/audit_entry.h"
#include "models/edit_conflict.h"
#include "models/patient.h"

namespace velmora {

class Database;

// The writing operations record what they change in the activity log, in the same transaction.
Patient create_patient(Database& db, const PatientCreate& input, const Seat& by);
std::optional<Patient> get_patient(Database& db, const std::string& id);
// All patients, newest first, as a JSON array. Rows go straight from the statement into the
// text: the list is the largest answer the interface asks for.
std::string list_patients_json(Database& db);
// The same patients with only what the lists show of them (id, name, gender, dob, constitution,
// allergies, created_at): a tenth of the whole records' size at a clinic's decade of patients.
std::string list_patient_summaries_json(Database& db);
// A ConflictError, with nothing written, when a field changed from `base` meanwhile.
bool update_patient(Database& db, const std::string& id, const PatientUpdate& input, const Seat& by,
                    const EditBase& base = {});
// With visits, plans and sessions; the patient's log entries stay.
bool delete_patient(Database& db, const std::string& id, const Seat& by);
std::int64_t count_patients(Database& db);
// A number that changes whenever another connection (a command line beside the window) has
// committed to the practice file since the last call; on a server, whenever any seat committed
// a change the window heard of. None where that is not known.
std::optional<std::int64_t> data_version(Database& db);

}  // namespace velmora
