/*
 * Registers the commands for patients, visits, plans, sessions, billing, files, the clinic profile
 * and backups. A handler reads its arguments, calls the store functions and returns JSON text.
 * Record changes hand by() to the store together with the data, whereas saved and deleted files
 * and a restore are logged here through logged, and the reading of a single patient, visit or file
 * through viewed. The Database must outlive the command table, because the handlers hold it by
 * reference.
 */
#include "commands/clinic_commands.h"

#include <iostream>

#include "commands/command_table.h"
#include "db/audit_log.h"
#include "db/backup.h"
#include "db/clinic_profile_store.h"
#include "db/coverage_records.h"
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
    // Absent text becomes a bare null and empty text a quoted empty string, so the caller can tell
    // them apart.
    if (!text) return "null";
    std::string out;
    append_json_string(out, *text);
    return out;
}

// Views the vector's own memory without copying, so the vector must outlive the result.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A file written, read or removed on a patient's behalf; a written or removed one is named with
// its content's hash, so the log says which document, claim or letter left the practice in
// what form.
std::string file_record_id(const std::string& patient_id, const std::string& filename) {
    // Views, saves and deletions share this form, so the entries about one file can be matched by
    // id.
    return patient_id + "/" + filename;
}

AuditRecord file_record(const std::string& action, const std::string& kind,
                        const std::string& patient_id, const std::string& filename,
                        std::string_view content) {
    // Each change is a field with its value before and after. A deletion fills the before side,
    // any other action the after side: saving a.pdf gives {"file", null, "a.pdf"}, deleting it
    // gives {"file", "a.pdf", null}.
    const bool deleted = action == "deleted";
    const OptText name = filename;
    const OptText hash = sha256_hex(content);
    return {action,
            kind,
            file_record_id(patient_id, filename),
            patient_id,
            {{"file", deleted ? name : std::nullopt, deleted ? std::nullopt : name},
             {"sha256", deleted ? hash : std::nullopt, deleted ? std::nullopt : hash}}};
}

}  // namespace

// Handlers run after this function has returned. They may hold `db` by reference because it names
// the caller's object, but the helpers by, viewed, logged and save_file are locals and have to be
// captured by value, so a handler that uses one must list it beside the &.
void add_clinic_commands(CommandTable& t, Database& db, std::shared_ptr<AuditSession> session) {
    // The handlers share the session: who acts is read at each call.
    const auto by = [session] { return session->seat(); };
    const auto viewed = [&db, session](const char* kind, const std::string& id,
                                       const OptText& patient_id) {
        record_view(db, *session, kind, id, patient_id);
    };
    const auto logged = [&db, by](const AuditRecord& record) {
        record_audit_entry(db, by(), record);
    };

    // Functions ending in _json return finished JSON text that passes straight through; json_of
    // and json_array turn the records of other functions into text.
    t.add("list_patients", [&](const Args&) { return list_patients_json(db); });
    t.add("list_patient_summaries", [&](const Args&) { return list_patient_summaries_json(db); });
    t.add("create_patient", [&, by](const Args& a) {
        return json_of(create_patient(db, read_patient_create(a.record("data")), by()));
    });
    t.add("get_patient", [&, viewed](const Args& a) {
        const auto id = a.text("id");
        const auto patient = get_patient(db, id);
        // An unknown id answers null and logs nothing, as there was no record to view. The lookup
        // comes first, so one that throws leaves no entry either.
        if (patient) viewed("patient", id, id);
        return json_of(patient);
    });
    t.add("update_patient", [&, by](const Args& a) {
        const auto id = a.text("id");
        const auto data = read_patient_update(a.record("data"));
        // The values the caller loaded before editing go along as the base, which is empty when
        // none were sent. The other updates that pass a.base() work the same way.
        return json_of(update_patient(db, id, data, by(), a.base()));
    });
    t.add("delete_patient",
          [&, by](const Args& a) { return json_of(delete_patient(db, a.text("id"), by())); });
    // A bare decimal number is valid JSON, so it needs no further encoding.
    t.add("get_patient_count", [&](const Args&) { return std::to_string(count_patients(db)); });
    t.add("get_data_version", [&](const Args&) {
        // A missing version answers null, which the caller must keep apart from 0.
        const auto version = data_version(db);
        return version ? std::to_string(*version) : std::string("null");
    });
    t.add("list_visits",
          [&](const Args& a) { return json_array(list_visits(db, a.text("patientId"))); });
    t.add("list_visit_summaries",
          [&](const Args& a) { return list_visit_summaries_json(db, a.text("patientId")); });
    t.add("get_visit", [&, viewed](const Args& a) {
        const auto id = a.text("id");
        const auto visit = get_visit(db, id);
        // The view is filed under the patient named in the loaded visit, since the caller sends
        // only the visit's id.
        if (visit) viewed("visit", id, visit->patient_id);
        return json_of(visit);
    });
    t.add("create_visit", [&, by](const Args& a) {
        return json_of(create_visit(db, read_visit_create(a.record("data")), by()));
    });
    t.add("delete_visit",
          [&, by](const Args& a) { return json_of(delete_visit(db, a.text("visitId"), by())); });
    t.add("save_diagnosis_to_visit", [&, by](const Args& a) {
        // Read into a local first because the order in which a call's arguments are evaluated is
        // unspecified. This way a call lacking both arguments is reported as missing visitId every
        // time; several handlers below follow the same pattern.
        const auto id = a.text("visitId");
        return json_of(save_diagnosis_to_visit(db, id, a.text("diagnosisJson"), by()));
    });
    t.add("save_treatment_plan_snapshot", [&, by](const Args& a) {
        const auto id = a.text("visitId");
        return json_of(save_treatment_plan_snapshot(db, id, a.text("treatmentJson"), by()));
    });
    t.add("create_treatment_plan", [&, by](const Args& a) {
        return json_of(
            create_treatment_plan(db, read_treatment_plan_create(a.record("data")), by()));
    });
    t.add("update_treatment_plan", [&, by](const Args& a) {
        // No separate id is read here, so whatever identifies the plan has to be inside `data`.
        const auto data = read_treatment_plan_update(a.record("data"));
        return json_of(update_treatment_plan(db, data, by(), a.base()));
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
    t.add("list_next_sessions", [&](const Args& a) {
        const auto start = a.text("start");
        return list_next_sessions_json(db, start, a.text("end"));
    });
    t.add("list_coverage_records", [&](const Args& a) {
        const auto start = a.text("start");
        return list_coverage_records_json(db, start, a.text("end"));
    });
    t.add("get_patient_coverage_records", [&](const Args& a) {
        return get_patient_coverage_records_json(db, a.text("patientId"));
    });
    t.add("complete_session", [&, by](const Args& a) {
        return json_of(complete_session(db, a.text("sessionId"), by()));
    });
    t.add("uncomplete_session", [&, by](const Args& a) {
        return json_of(uncomplete_session(db, a.text("sessionId"), by()));
    });
    t.add("supersede_plan",
          [&, by](const Args& a) { return json_of(supersede_plan(db, a.text("planId"), by())); });
    t.add("reschedule_session", [&, by](const Args& a) {
        const auto id = a.text("sessionId");
        const auto date = a.text("scheduledDate");
        // Time and duration may be absent or null, and either way reach the store as an empty
        // optional, so it cannot tell the two cases apart.
        const auto time = a.optional_text("scheduledTime");
        const auto duration = a.optional_int32("durationMin");
        return json_of(reschedule_session(db, id, date, time, duration, by(), a.base()));
    });
    t.add("delete_session", [&, by](const Args& a) {
        return json_of(delete_session(db, a.text("sessionId"), by()));
    });
    t.add("add_plan_session", [&, by](const Args& a) {
        // Braced initialisation evaluates left to right, so planId is the first to be reported
        // missing. The order must match the struct's fields: two swapped texts would still
        // compile.
        NewPlanSession input{a.text("planId"),
                             a.text("patientId"),
                             a.text("kind"),
                             a.text("scheduledDate"),
                             a.optional_text("scheduledTime"),
                             a.optional_int32("durationMin")};
        return json_of(add_plan_session(db, input, by()));
    });
    t.add("update_visit_billing", [&, by](const Args& a) {
        const auto id = a.text("visitId");
        const auto data = read_visit_billing_update(a.record("data"));
        return json_of(update_visit_billing(db, id, data, by(), a.base()));
    });
    t.add("save_insurance_card", [&, logged](const Args& a) {
        const auto patient = a.text("patientId");
        const auto side = a.text("side");
        const auto extension = a.text("extension");
        // A reference into the arguments, not a copy. It stays valid throughout this call, which
        // both the save and the hash need.
        const auto& bytes = a.bytes("fileBytes");
        auto filename = save_insurance_card(db, patient, side, bytes, extension);
        // Logged after the save, under the filename it returned, so a save that throws leaves no
        // entry. The hash is taken from the bytes as received.
        logged(file_record("saved", "insurance_card", patient, filename, as_text(bytes)));
        return json_text(filename);
    });
    t.add("get_insurance_card_path", [&](const Args& a) {
        const auto patient = a.text("patientId");
        return json_text(get_insurance_card_path(db, patient, a.text("side")));
    });
    // Shared by the text and the byte command below, so both write and log alike. The hash covers
    // the same content that is handed to the store. The answer is the path the store returned,
    // while the entry carries the filename that was asked for.
    const auto save_file = [&db, logged](const std::string& patient, const std::string& filename,
                                         std::string_view content) {
        auto path = save_claim_file(db, patient, filename, content);
        logged(file_record("saved", "file", patient, filename, content));
        return json_text(path);
    };
    t.add("save_claim_file", [save_file](const Args& a) {
        const auto patient = a.text("patientId");
        const auto filename = a.text("filename");
        // The view made from this temporary string lasts until the whole call ends, which covers
        // both the save and the logging inside it.
        return save_file(patient, filename, a.text("content"));
    });
    t.add("save_patient_file_bytes", [save_file](const Args& a) {
        const auto patient = a.text("patientId");
        const auto filename = a.text("filename");
        return save_file(patient, filename, as_text(a.bytes("fileBytes")));
    });
    t.add("list_claim_files",
          [&](const Args& a) { return json_array(list_claim_files(db, a.text("patientId"))); });
    t.add("delete_claim_file", [&, logged](const Args& a) {
        const auto patient = a.text("patientId");
        const auto filename = a.text("filename");
        // Read before the deletion, because the hash cannot be taken afterwards. Without content
        // the deletion is still attempted, but nothing is logged.
        const auto content = claim_file_bytes(db, patient, filename);
        delete_claim_file(db, patient, filename);
        if (content) logged(file_record("deleted", "file", patient, filename, *content));
        return std::string("null");
    });
    t.add("read_claim_file", [&, viewed](const Args& a) {
        const auto patient = a.text("patientId");
        const auto filename = a.text("filename");
        auto content = read_claim_file(db, patient, filename);
        // Comes after the read, so a read that throws is not logged as a view.
        viewed("file", file_record_id(patient, filename), patient);
        return json_text(content);
    });
    t.add("open_claim_folder", [&](const Args& a) {
        open_with_desktop(make_claim_folder(db, a.text("patientId")).string());
        return std::string("null");
    });
    t.add("get_clinic_profile", [&](const Args&) { return json_of(get_clinic_profile(db)); });
    t.add("upsert_clinic_profile", [&, by](const Args& a) {
        const auto data = read_clinic_profile_update(a.record("data"));
        return json_of(upsert_clinic_profile(db, data, by(), a.base()));
    });
    // Listing needs only the data directory, not the open database.
    t.add("list_backups", [&](const Args&) { return json_array(list_backups(db.data_dir())); });
    t.add("restore_backup", [&, logged](const Args& a) {
        const auto kind = a.text("kind");
        const auto filename = a.text("filename");
        // Has to come before the logging: an entry written earlier would go into the data that the
        // restore replaces. A restore that throws leaves no entry.
        restore_backup(db, kind, filename, std::chrono::system_clock::now(), std::cerr);
        // Written into the restored file's own log, which goes on from where the copy ends.
        logged({"restored",
                "database",
                filename,
                std::nullopt,
                {{"backup", std::nullopt, kind + "/" + filename}}});
        return std::string("null");
    });
}

}  // namespace velmora
