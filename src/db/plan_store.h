#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/audit_entry.h"
#include "models/edit_conflict.h"
#include "models/plan.h"

namespace velmora {

class Database;

// The writing operations record what they change in the activity log, in the same transaction.

// Supersedes the patient's active plan and writes the new plan with its whole schedule, all in
// one transaction; the practice itself refuses a second active plan for a patient.
TreatmentPlan create_treatment_plan(Database& db, const TreatmentPlanCreate& input, const Seat& by);
// The edits below fail with a ConflictError, writing nothing, when a field changed from `base`
// meanwhile.
TreatmentPlan update_treatment_plan(Database& db, const TreatmentPlanUpdate& input, const Seat& by,
                                    const EditBase& base = {});
std::optional<TreatmentPlan> get_active_plan(Database& db, const std::string& patient_id);
std::vector<TreatmentPlan> list_patient_plans(Database& db, const std::string& patient_id);
bool supersede_plan(Database& db, const std::string& plan_id, const Seat& by);

std::vector<PlanSession> list_plan_sessions(Database& db, const std::string& plan_id);
// Sessions of all patients between two dates (both included), as a JSON array of
// `PlanSessionWithPatient`, written straight from the rows: the schedule asks for a month at a
// time.
std::string list_sessions_in_range_json(Database& db, const std::string& start,
                                        const std::string& end);
// Each patient's first session not yet done between two dates (both included), as in
// `list_sessions_in_range`: what the patient lists show beside each name.
std::string list_next_sessions_json(Database& db, const std::string& start, const std::string& end);
bool complete_session(Database& db, const std::string& session_id, const Seat& by);
bool uncomplete_session(Database& db, const std::string& session_id, const Seat& by);
bool reschedule_session(Database& db, const std::string& session_id, const std::string& date,
                        const OptText& time, const OptInt& duration_min, const Seat& by,
                        const EditBase& base = {});
bool delete_session(Database& db, const std::string& session_id, const Seat& by);

struct NewPlanSession {
    std::string plan_id, patient_id, kind, scheduled_date;
    OptText scheduled_time;
    OptInt duration_min;
};
PlanSession add_plan_session(Database& db, const NewPlanSession& input, const Seat& by);

}  // namespace velmora
