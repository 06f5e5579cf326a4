/*
 * Writes treatment plans and their sessions as JSON and reads the input for creating or changing a
 * plan. Each writer chains its fields on a temporary JsonObject, which closes the object when the
 * statement ends. Each reader fills its struct with designated initialisers, taking some values
 * with text() or int32() and the others with their optional counterparts.
 */
#include "models/plan.h"

#include "models/record_reader.h"

namespace velmora {

void write_json(std::string& out, const TreatmentPlan& p) {
    // The cadences are widened explicitly because a 32-bit integer converts equally well to the
    // signed and the unsigned 64-bit overload of field(), which would make the call ambiguous.
    JsonObject(out)
        .field("id", p.id)
        .field("patient_id", p.patient_id)
        .field("created_visit_id", p.created_visit_id)
        .field("started_on", p.started_on)
        .field("ends_on", p.ends_on)
        .field("status", p.status)
        .field("formula_json", p.formula_json)
        .field("acupoints_json", p.acupoints_json)
        .field("acupuncture_cadence", std::int64_t{p.acupuncture_cadence})
        .field("herb_cadence_days", std::int64_t{p.herb_cadence_days})
        .field("notes", p.notes)
        .field("created_at", p.created_at);
}

void write_json(std::string& out, const PlanSession& s) {
    JsonObject(out)
        .field("id", s.id)
        .field("plan_id", s.plan_id)
        .field("patient_id", s.patient_id)
        .field("kind", s.kind)
        .field("scheduled_date", s.scheduled_date)
        .field("scheduled_time", s.scheduled_time)
        .field("duration_min", s.duration_min)
        .field("completed_at", s.completed_at)
        .field("notes", s.notes);
}

TreatmentPlanCreate read_treatment_plan_create(const RecordReader& d) {
    // The input gives the plan's length in weeks, while the written plan has an end date, so
    // ends_on has to be worked out after this step. Designators must follow the order in which the
    // struct declares its members.
    return {
        .patient_id = d.text("patient_id"),
        .created_visit_id = d.text("created_visit_id"),
        .started_on = d.text("started_on"),
        .weeks = d.int32("weeks"),
        .formula_json = d.optional_text("formula_json"),
        .acupoints_json = d.optional_text("acupoints_json"),
        .acupuncture_cadence = d.int32("acupuncture_cadence"),
        .herb_cadence_days = d.int32("herb_cadence_days"),
        .notes = d.optional_text("notes"),
        .visit_time = d.optional_text("visit_time"),
        .visit_duration_min = d.optional_int32("visit_duration_min"),
    };
}

TreatmentPlanUpdate read_treatment_plan_update(const RecordReader& d) {
    // Only the id is read with text(). The cadences, read with int32() for a creation, are
    // optional here, so an update can leave them out; the patient, the visit and the start date
    // are not read at all.
    return {
        .id = d.text("id"),
        .formula_json = d.optional_text("formula_json"),
        .acupoints_json = d.optional_text("acupoints_json"),
        .acupuncture_cadence = d.optional_int32("acupuncture_cadence"),
        .herb_cadence_days = d.optional_int32("herb_cadence_days"),
        .notes = d.optional_text("notes"),
        .session_time = d.optional_text("session_time"),
        .session_duration_min = d.optional_int32("session_duration_min"),
    };
}

}  // namespace velmora
