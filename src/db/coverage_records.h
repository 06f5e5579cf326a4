#pragma once

#include <string>

namespace velmora {

class Database;

// What counting covered treatments needs for every patient with a session between `start` and
// `end` (both included), in one read instead of several per patient: a month of the schedule
// names hundreds of patients. A JSON object:
//   "patients": id, insurance_id, insurance_plan_id;
//   "plan_visits": each patient's newest visit that names an insurer or a plan;
//   "visits": id, patient_id, date, cpt_codes of the visits in the calendar years of the range;
//   "sessions": the acupuncture sessions in those years (only acupuncture counts against a plan's
//   yearly limit).
// Treatments are numbered within their calendar year, so the whole years make the numbers exact.
std::string list_coverage_records_json(Database& db, const std::string& start,
                                       const std::string& end);
// The same for one patient, over every year of the record.
std::string get_patient_coverage_records_json(Database& db, const std::string& patient_id);

}  // namespace velmora
