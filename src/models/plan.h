/*
 * Defines the records that carry treatment plans and their sessions, with the functions that move
 * them to and from JSON. A command's arguments become a create or an update record, while plans
 * and sessions go out through write_json.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/json_writer.h"

namespace velmora {

// A forward declaration is enough because the readers take it by reference, and it spares
// includers the JSON library's header.
class RecordReader;

struct TreatmentPlan {
    std::string id, patient_id, created_visit_id, started_on, ends_on, status;
    OptText formula_json, acupoints_json;
    std::int32_t acupuncture_cadence = 2;
    std::int32_t herb_cadence_days = 7;
    OptText notes;
    std::string created_at;
};

struct PlanSession {
    std::string id, plan_id, patient_id, kind, scheduled_date;
    OptText scheduled_time;
    OptInt duration_min;
    OptText completed_at, notes;
};

struct TreatmentPlanCreate {
    std::string patient_id, created_visit_id, started_on;
    // plan_end counts a value below 2 as one week.
    std::int32_t weeks = 1;
    OptText formula_json, acupoints_json;
    std::int32_t acupuncture_cadence = 2;
    std::int32_t herb_cadence_days = 7;
    OptText notes, visit_time;
    OptInt visit_duration_min;
};

struct TreatmentPlanUpdate {
    std::string id;
    OptText formula_json, acupoints_json;
    // Without defaults, unlike on creation, so an omitted cadence can be told from one set to 2 or
    // 7.
    OptInt acupuncture_cadence, herb_cadence_days;
    OptText notes, session_time;
    OptInt session_duration_min;
};

void write_json(std::string& out, const TreatmentPlan& plan);
void write_json(std::string& out, const PlanSession& session);
TreatmentPlanCreate read_treatment_plan_create(const RecordReader& data);
TreatmentPlanUpdate read_treatment_plan_update(const RecordReader& data);

}  // namespace velmora
