#include "commands/clinic_commands.h"

#include <iostream>

#include "commands/command_table.h"
#include "db/backup.h"
#include "db/clinic_profile_store.h"
#include "db/database.h"
#include "db/file_storage.h"
#include "db/patient_store.h"
#include "db/plan_store.h"
#include "db/visit_store.h"
#include "platform/opener.h"

namespace velmora {
namespace {

// A JSON string, or null.
std::string json_text(const std::optional<std::string>& text) {
    if (!text) return "null";
    std::string out;
    append_json_string(out, *text);
    return out;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void add_clinic_commands(CommandTable& t, Database& db) {
    t.add("list_patients", [&](const Args&) { return list_patients_json(db); });
    t.add("create_patient", [&](const Args& a) {
        return json_of(create_patient(db, read_patient_create(a.record("data"))));
    });
    t.add("get_patient", [&](const Args& a) { return json_of(get_patient(db, a.text("id"))); });
    t.add("update_patient", [&](const Args& a) {
        const auto id = a.text("id");
        return json_of(update_patient(db, id, read_patient_update(a.record("data"))));
    });
    t.add("delete_patient",
          [&](const Args& a) { return json_of(delete_patient(db, a.text("id"))); });
    t.add("get_patient_count", [&](const Args&) { return std::to_string(count_patients(db)); });
    t.add("list_visits",
          [&](const Args& a) { return json_array(list_visits(db, a.text("patientId"))); });
    t.add("list_visit_summaries",
          [&](const Args& a) { return list_visit_summaries_json(db, a.text("patientId")); });
    t.add("get_visit", [&](const Args& a) { return json_of(get_visit(db, a.text("id"))); });
    t.add("create_visit", [&](const Args& a) {
        return json_of(create_visit(db, read_visit_create(a.record("data"))));
    });
    t.add("delete_visit",
          [&](const Args& a) { return json_of(delete_visit(db, a.text("visitId"))); });
    t.add("save_diagnosis_to_visit", [&](const Args& a) {
        const auto id = a.text("visitId");
        return json_of(save_diagnosis_to_visit(db, id, a.text("diagnosisJson")));
    });
    t.add("save_treatment_plan_snapshot", [&](const Args& a) {
        const auto id = a.text("visitId");
        return json_of(save_treatment_plan_snapshot(db, id, a.text("treatmentJson")));
    });
    t.add("create_treatment_plan", [&](const Args& a) {
        return json_of(create_treatment_plan(db, read_treatment_plan_create(a.record("data"))));
    });
    t.add("update_treatment_plan", [&](const Args& a) {
        return json_of(update_treatment_plan(db, read_treatment_plan_update(a.record("data"))));
    });
    t.add("get_active_plan",
          [&](const Args& a) { return json_of(get_active_plan(db, a.text("patientId"))); });
    t.add("list_patient_plans",
          [&](const Args& a) { return json_array(list_patient_plans(db, a.text("patientId"))); });
    t.add("list_plan_sessions",
          [&](const Args& a) { return json_array(list_plan_sessions(db, a.text("planId"))); });
    t.add("list_sessions_in_range", [&](const Args& a) {
        const auto start = a.text("start");
        return list_sessions_in_range_json(db, start, a.text("end"));
    });
    t.add("complete_session",
          [&](const Args& a) { return json_of(complete_session(db, a.text("sessionId"))); });
    t.add("uncomplete_session",
          [&](const Args& a) { return json_of(uncomplete_session(db, a.text("sessionId"))); });
    t.add("supersede_plan",
          [&](const Args& a) { return json_of(supersede_plan(db, a.text("planId"))); });
    t.add("reschedule_session", [&](const Args& a) {
        const auto id = a.text("sessionId");
        const auto date = a.text("scheduledDate");
        const auto time = a.optional_text("scheduledTime");
        return json_of(reschedule_session(db, id, date, time, a.optional_int32("durationMin")));
    });
    t.add("delete_session",
          [&](const Args& a) { return json_of(delete_session(db, a.text("sessionId"))); });
    t.add("add_plan_session", [&](const Args& a) {
        NewPlanSession input{a.text("planId"),
                             a.text("patientId"),
                             a.text("kind"),
                             a.text("scheduledDate"),
                             a.optional_text("scheduledTime"),
                             a.optional_int32("durationMin")};
        return json_of(add_plan_session(db, input));
    });
    t.add("update_visit_billing", [&](const Args& a) {
        const auto id = a.text("visitId");
        return json_of(update_visit_billing(db, id, read_visit_billing_update(a.record("data"))));
    });
    t.add("save_insurance_card", [&](const Args& a) {
        const auto patient = a.text("patientId");
        const auto side = a.text("side");
        const auto extension = a.text("extension");
        return json_text(
            save_insurance_card(db.data_dir(), patient, side, a.bytes("fileBytes"), extension));
    });
    t.add("get_insurance_card_path", [&](const Args& a) {
        const auto patient = a.text("patientId");
        return json_text(get_insurance_card_path(db, patient, a.text("side")));
    });
    t.add("save_claim_file", [&](const Args& a) {
        const auto patient = a.text("patientId");
        const auto filename = a.text("filename");
        return json_text(save_claim_file(db.data_dir(), patient, filename, a.text("content")));
    });
    t.add("save_patient_file_bytes", [&](const Args& a) {
        const auto patient = a.text("patientId");
        const auto filename = a.text("filename");
        return json_text(
            save_claim_file(db.data_dir(), patient, filename, as_text(a.bytes("fileBytes"))));
    });
    t.add("list_claim_files", [&](const Args& a) {
        return json_array(list_claim_files(db.data_dir(), a.text("patientId")));
    });
    t.add("delete_claim_file", [&](const Args& a) {
        const auto patient = a.text("patientId");
        delete_claim_file(db.data_dir(), patient, a.text("filename"));
        return std::string("null");
    });
    t.add("read_claim_file", [&](const Args& a) {
        const auto patient = a.text("patientId");
        return json_text(read_claim_file(db.data_dir(), patient, a.text("filename")));
    });
    t.add("open_claim_folder", [&](const Args& a) {
        open_with_desktop(make_claim_folder(db.data_dir(), a.text("patientId")).string());
        return std::string("null");
    });
    t.add("get_clinic_profile", [&](const Args&) { return json_of(get_clinic_profile(db)); });
    t.add("upsert_clinic_profile", [&](const Args& a) {
        return json_of(upsert_clinic_profile(db, read_clinic_profile_update(a.record("data"))));
    });
    t.add("list_backups", [&](const Args&) { return json_array(list_backups(db.data_dir())); });
    t.add("restore_backup", [&](const Args& a) {
        const auto kind = a.text("kind");
        restore_backup(db, kind, a.text("filename"), std::chrono::system_clock::now(), std::cerr);
        return std::string("null");
    });
}

}  // namespace velmora
