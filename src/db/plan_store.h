#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/plan.h"

namespace velmora {

class Database;

// Supersedes the patient's active plan and writes the new plan with its whole schedule, all in
// one transaction.
TreatmentPlan create_treatment_plan(Database& db, const TreatmentPlanCreate& input);
TreatmentPlan update_treatment_plan(Database& db, const TreatmentPlanUpdate& input);
std::optional<TreatmentPlan> get_active_plan(Database& db, const std::string& patient_id);
std::vector<TreatmentPlan> list_patient_plans(Database& db, const std::string& patient_id);
bool supersede_plan(Database& db, const std::string& plan_id);

std::vector<PlanSession> list_plan_sessions(Database& db, const std::string& plan_id);
// Sessions of all patients between two dates (both included), as a JSON array of
// `PlanSessionWithPatient`, written straight from the rows: the schedule asks for a month at a
// time.
std::string list_sessions_in_range_json(Database& db, const std::string& start,
                                        const std::string& end);
bool complete_session(Database& db, const std::string& session_id);
bool uncomplete_session(Database& db, const std::string& session_id);
bool reschedule_session(Database& db, const std::string& session_id, const std::string& date,
                        const OptText& time, const OptInt& duration_min);
bool delete_session(Database& db, const std::string& session_id);

struct NewPlanSession {
    std::string plan_id, patient_id, kind, scheduled_date;
    OptText scheduled_time;
    OptInt duration_min;
};
PlanSession add_plan_session(Database& db, const NewPlanSession& input);

}  // namespace velmora
