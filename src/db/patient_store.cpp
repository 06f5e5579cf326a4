/*
 * Reads and writes patient rows and hands whole tables to the interface as JSON text. Creating a
 * patient writes the row and its log entry in one transaction. Updates and deletions go through
 * change_with_entry, which receives select_patient to read the record and patient_changes to
 * describe it for the log. Reading, inserting and updating all walk kPatientDetailFields, so that
 * table, the column list of kSelect and the INSERT must agree. Functions that run their own
 * statements take the database lock first.
 */
#include "db/patient_store.h"

#include <vector>

#include "db/audit_log.h"
#include "db/database.h"
#include "db/ids.h"
#include "db/row_json.h"
#include "models/dates.h"

namespace velmora {
namespace {

// Read by position: 0 is id, 1 is name, 2 to 19 are the detail columns in the order of
// kPatientDetailFields, 20 is created_at. A new detail column moves created_at, so read_patient
// and the INSERT change with it.
constexpr const char* kSelect =
    "SELECT id, name, first_name, last_name, dob, gender, constitution, allergies, notes, "
    "insurance_id, insurance_policy, insurance_group, insurance_plan_id, phone, email, address, "
    "medical_history, emergency_contact, insurance_card_front, insurance_card_back, created_at "
    "FROM patients";

Patient read_patient(const Statement& row) {
    Patient patient{row.text(0), row.text(1), {}, row.text(20)};
    int column = 2;
    for (const auto& field : kPatientDetailFields)
        patient.details.*field.member = row.optional_text(column++);
    return patient;
}

// The particulars as the log shows them, name first.
std::vector<AuditChange> patient_changes(const std::optional<Patient>& before,
                                         const std::optional<Patient>& after) {
    std::vector<AuditChange> changes;
    add_change(changes, "name", before, after, &Patient::name);
    for (const auto& field : kPatientDetailFields)
        add_change(changes, field.name, before ? before->details.*field.member : std::nullopt,
                   after ? after->details.*field.member : std::nullopt);
    return changes;
}

// Takes no lock of its own: get_patient holds it around the call. An unknown id gives nullopt.
std::optional<Patient> select_patient(Database& db, const std::string& id) {
    auto select = db.prepare(std::string(kSelect) + " WHERE id = ?1");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return read_patient(select);
}

}  // namespace

Patient create_patient(Database& db, const PatientCreate& input, const Seat& by) {
    Patient patient{new_id(), input.name, input.details, now_timestamp()};
    auto lock = db.lock();
    Transaction transaction(db, Begin::immediate);
    auto insert = db.prepare(
        "INSERT INTO patients (id, name, first_name, last_name, dob, gender, constitution, "
        "allergies, notes, insurance_id, insurance_policy, insurance_group, insurance_plan_id, "
        "phone, email, address, medical_history, emergency_contact, insurance_card_front, "
        "insurance_card_back, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
    insert.bind(1, patient.id).bind(2, patient.name);
    // The details fill ?3 to ?20 in the order of kPatientDetailFields, which leaves ?21 for
    // created_at; another order in the column list would store values under the wrong names
    // without any error.
    int index = 3;
    for (const auto& field : kPatientDetailFields)
        insert.bind(index++, patient.details.*field.member);
    insert.bind(21, patient.created_at).run();
    append_audit_entry(
        db, by,
        {"created", "patient", patient.id, patient.id, patient_changes(std::nullopt, patient)});
    transaction.commit();
    return patient;
}

std::optional<Patient> get_patient(Database& db, const std::string& id) {
    auto lock = db.lock();
    return select_patient(db, id);
}

std::string list_patients_json(Database& db) {
    static const auto columns = [] {
        std::vector<JsonColumn> list{{"id", JsonColumn::Kind::text},
                                     {"name", JsonColumn::Kind::text}};
        for (const auto& field : kPatientDetailFields)
            list.push_back({field.name, JsonColumn::Kind::optional_text});
        list.push_back({"created_at", JsonColumn::Kind::text});
        return list;
    }();
    auto lock = db.lock();
    // Counted under the same lock as the select below, so that the figure given to rows_to_json
    // fits the rows that follow.
    auto count = db.prepare("SELECT COUNT(*) FROM patients");
    count.step();
    const auto rows = static_cast<std::size_t>(count.int64(0));
    auto select = db.prepare(std::string(kSelect) + " ORDER BY created_at DESC");
    return rows_to_json(select, columns, rows);
}

std::string list_patient_summaries_json(Database& db) {
    using Kind = JsonColumn::Kind;
    static constexpr JsonColumn columns[] = {
        {"id", Kind::text},
        {"name", Kind::text},
        {"gender", Kind::optional_text},
        {"dob", Kind::optional_text},
        {"constitution", Kind::optional_text},
        {"allergies", Kind::optional_text},
        {"created_at", Kind::text},
    };
    auto lock = db.lock();
    auto select = db.prepare(
        "SELECT id, name, gender, dob, constitution, allergies, created_at FROM patients ORDER BY "
        "created_at DESC");
    return rows_to_json(select, columns, 256);
}

// Builds the SET list from the fields that are present. With a name and a phone it becomes "name =
// ?, phone = ?", the values are bound as 1 and 2 and the id as 3. Only column names go into the
// SQL text; the values are always bound.
bool update_patient(Database& db, const std::string& id, const PatientUpdate& input, const Seat& by,
                    const EditBase& base) {
    std::string assignments;
    // Pointers into `input`, not copies: they stay valid because `input` outlives this call, and
    // `add` takes its value by reference.
    std::vector<const std::string*> values;
    const auto add = [&](const char* column, const OptText& value) {
        // An absent field is left as it is, not cleared; an empty string is present and is
        // assigned.
        if (!value) return;
        if (!assignments.empty()) assignments += ", ";
        assignments += column;
        assignments += " = ?";
        values.push_back(&*value);
    };
    add("name", input.name);
    for (const auto& field : kPatientDetailFields) add(field.name, input.details.*field.member);
    // An update without fields ends here, before any transaction or log entry, and answers false
    // even for an existing patient.
    if (values.empty()) return false;

    return change_with_entry(
        db, by, "patient", id, &Patient::id, select_patient,
        [&] {
            auto update = db.prepare("UPDATE patients SET " + assignments + " WHERE id = ?");
            int index = 1;
            for (const auto* value : values) update.bind(index++, std::string_view(*value));
            update.bind(index, std::string_view(id)).run();
        },
        patient_changes, base);
}

bool delete_patient(Database& db, const std::string& id, const Seat& by) {
    // Dependants first, so every foreign key is satisfied at each step; one transaction, so a
    // patient is deleted whole or not at all.
    return change_with_entry(
        db, by, "patient", id, &Patient::id, select_patient,
        [&] {
            // Sessions go before plans because they hold a plan_id, and plans before visits
            // because they hold a created_visit_id.
            for (const char* sql :
                 {"DELETE FROM plan_sessions WHERE patient_id = ?1",
                  "DELETE FROM treatment_plans WHERE patient_id = ?1",
                  "DELETE FROM visits WHERE patient_id = ?1", "DELETE FROM patients WHERE id = ?1"})
                db.prepare(sql).bind(1, std::string_view(id)).run();
        },
        patient_changes);
}

std::optional<std::int64_t> data_version(Database& db) {
    // SQLite's data_version is comparable only with earlier values from the same connection, and
    // commits made by this connection do not move it. Compare for a difference, not for a larger
    // number.
    if (db.engine() != Engine::sqlite) return db.server_changes();
    auto lock = db.lock();
    auto select = db.prepare("PRAGMA data_version");
    select.step();
    return select.int64(0);
}

std::int64_t count_patients(Database& db) {
    auto lock = db.lock();
    auto select = db.prepare("SELECT COUNT(*) FROM patients");
    // COUNT without GROUP BY yields one row even for an empty table, so the first step has a value
    // to read.
    select.step();
    return select.int64(0);
}

}  // namespace velmora
