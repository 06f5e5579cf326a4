#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/audit_entry.h"
#include "models/edit_conflict.h"
#include "models/visit.h"

namespace velmora {

class Database;

// The writing operations record what they change in the activity log, in the same transaction.
Visit create_visit(Database& db, const VisitCreate& input, const Seat& by);
std::optional<Visit> get_visit(Database& db, const std::string& id);
std::vector<Visit> list_visits(Database& db, const std::string& patient_id);  // newest first
// The JSON list the patient's page draws from, newest first: each visit's id, date, time, chief
// complaint and creation time, and of its diagnosis only the pattern and formula names.
std::string list_visit_summaries_json(Database& db, const std::string& patient_id);
bool delete_visit(Database& db, const std::string& id, const Seat& by);
bool save_diagnosis_to_visit(Database& db, const std::string& visit_id, const std::string& text,
                             const Seat& by);
bool save_treatment_plan_snapshot(Database& db, const std::string& visit_id,
                                  const std::string& text, const Seat& by);
// A ConflictError, with nothing written, when a field changed from `base` meanwhile.
bool update_visit_billing(Database& db, const std::string& visit_id,
                          const VisitBillingUpdate& input, const Seat& by,
                          const EditBase& base = {});

}  // namespace velmora
