/*
 * Creates, reads, changes and deletes visits, with the activity log kept beside the changes. Full
 * visits are read with kSelect and read_visit, which depend on each other's column order. Changes
 * to an existing visit go through update_visit, which hands change_with_entry the loader, the
 * statement and the comparison of fields. create_visit has no earlier state to load, so it writes
 * its row and its log entry itself, in one transaction.
 */
#include "db/visit_store.h"

#include "db/audit_log.h"
#include "db/database.h"
#include "db/ids.h"
#include "db/row_json.h"
#include "models/dates.h"

namespace velmora {
namespace {

// read_visit takes these columns by position, from id at 0 to created_at at 22, so a column added
// in the middle shifts all those after it. The text ends without a condition; callers append
// theirs with a leading space.
constexpr const char* kSelect =
    "SELECT id, patient_id, date, time, duration_min, chief_complaint, symptoms, tongue, pulse, "
    "diagnosis, treatment_plan, notes, pain_scale_pre, pain_scale_post, treatment_start, "
    "treatment_end, icd10_codes, cpt_codes, insurer_id, insurance_plan_id, report_draft, "
    "report_draft_en, created_at FROM visits";

// Designated initialisers must follow the order in which Visit declares its fields, so a new field
// has to go in the matching place here. The row must come from kSelect, and step() must have
// returned true.
Visit read_visit(const Statement& r) {
    return {
        .id = r.text(0),
        .patient_id = r.text(1),
        .date = r.text(2),
        .time = r.optional_text(3),
        .duration_min = r.optional_int32(4),
        .chief_complaint = r.optional_text(5),
        .symptoms = r.optional_text(6),
        .tongue = r.optional_text(7),
        .pulse = r.optional_text(8),
        .diagnosis = r.optional_text(9),
        .treatment_plan = r.optional_text(10),
        .notes = r.optional_text(11),
        .pain_scale_pre = r.optional_int32(12),
        .pain_scale_post = r.optional_int32(13),
        .treatment_start = r.optional_text(14),
        .treatment_end = r.optional_text(15),
        .icd10_codes = r.optional_text(16),
        .cpt_codes = r.optional_text(17),
        .insurer_id = r.optional_text(18),
        .insurance_plan_id = r.optional_text(19),
        .report_draft = r.optional_text(20),
        .report_draft_en = r.optional_text(21),
        .created_at = r.text(22),
    };
}

// Takes no lock, so get_visit can call it while holding one. It is also the loader that
// update_visit passes on.
std::optional<Visit> select_visit(Database& db, const std::string& id) {
    auto select = db.prepare(std::string(kSelect) + " WHERE id = ?1");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return read_visit(select);
}

// With no visit before, as in create_visit, the comparison is against nothing. The id, patient_id
// and created_at are left out: the first two are given to the log entry separately, and no update
// here sets the third. A new editable column needs its own line, or its changes will be missing
// from the list.
std::vector<AuditChange> visit_changes(const std::optional<Visit>& before,
                                       const std::optional<Visit>& after) {
    std::vector<AuditChange> c;
    add_change(c, "date", before, after, &Visit::date);
    add_change(c, "time", before, after, &Visit::time);
    add_change(c, "duration_min", before, after, &Visit::duration_min);
    add_change(c, "chief_complaint", before, after, &Visit::chief_complaint);
    add_change(c, "symptoms", before, after, &Visit::symptoms);
    add_change(c, "tongue", before, after, &Visit::tongue);
    add_change(c, "pulse", before, after, &Visit::pulse);
    add_change(c, "diagnosis", before, after, &Visit::diagnosis);
    add_change(c, "treatment_plan", before, after, &Visit::treatment_plan);
    add_change(c, "notes", before, after, &Visit::notes);
    add_change(c, "pain_scale_pre", before, after, &Visit::pain_scale_pre);
    add_change(c, "pain_scale_post", before, after, &Visit::pain_scale_post);
    add_change(c, "treatment_start", before, after, &Visit::treatment_start);
    add_change(c, "treatment_end", before, after, &Visit::treatment_end);
    add_change(c, "icd10_codes", before, after, &Visit::icd10_codes);
    add_change(c, "cpt_codes", before, after, &Visit::cpt_codes);
    add_change(c, "insurer_id", before, after, &Visit::insurer_id);
    add_change(c, "insurance_plan_id", before, after, &Visit::insurance_plan_id);
    add_change(c, "report_draft", before, after, &Visit::report_draft);
    add_change(c, "report_draft_en", before, after, &Visit::report_draft_en);
    return c;
}

// Runs `sql` on an existing visit, its id bound as ?1 and its own values by `bind`.
template <typename Bind>
bool update_visit(Database& db, const std::string& id, const char* sql, const Seat& by, Bind bind,
                  const EditBase& base = {}) {
    // ?1 is taken by the id, so the callers' own values start at ?2. Only update_visit_billing
    // passes a `base`; the other callers leave it at its default.
    return change_with_entry(
        db, by, "visit", id, &Visit::patient_id, select_visit,
        [&] {
            // The statement is prepared inside the callback, so nothing is bound or run until
            // change_with_entry calls it.
            auto update = db.prepare(sql);
            update.bind(1, id);
            bind(update);
            update.run();
        },
        visit_changes, base);
}

}  // namespace

Visit create_visit(Database& db, const VisitCreate& in, const Seat& by) {
    // Only what is known when a visit is opened is set. Diagnosis, treatment plan, the second pain
    // score, treatment times, codes and report drafts keep their defaults until the functions
    // further down fill them.
    Visit visit{
        .id = new_id(),
        .patient_id = in.patient_id,
        .date = in.date,
        .time = in.time,
        .duration_min = in.duration_min,
        .chief_complaint = in.chief_complaint,
        .symptoms = in.symptoms,
        .tongue = in.tongue,
        .pulse = in.pulse,
        .notes = in.notes,
        .pain_scale_pre = in.pain_scale_pre,
        .insurer_id = in.insurer_id,
        .insurance_plan_id = in.insurance_plan_id,
        .created_at = now_timestamp(),
    };
    // The lock is taken before the transaction and so is released after it: on a throw, the
    // transaction object is destroyed while the connection is still held.
    auto lock = db.lock();
    // On SQLite this takes the write lock at the start, so waiting for another process happens
    // here and not between the two inserts.
    Transaction transaction(db, Begin::immediate);
    db.prepare(
          "INSERT INTO visits (id, patient_id, date, time, duration_min, chief_complaint, "
          "symptoms, tongue, pulse, notes, pain_scale_pre, insurer_id, insurance_plan_id, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
        .bind(1, visit.id)
        .bind(2, visit.patient_id)
        .bind(3, visit.date)
        .bind(4, visit.time)
        .bind(5, visit.duration_min)
        .bind(6, visit.chief_complaint)
        .bind(7, visit.symptoms)
        .bind(8, visit.tongue)
        .bind(9, visit.pulse)
        .bind(10, visit.notes)
        .bind(11, visit.pain_scale_pre)
        .bind(12, visit.insurer_id)
        .bind(13, visit.insurance_plan_id)
        .bind(14, visit.created_at)
        .run();
    // Written before the commit, so the visit and its "created" entry are stored together or not
    // at all.
    append_audit_entry(
        db, by,
        {"created", "visit", visit.id, visit.patient_id, visit_changes(std::nullopt, visit)});
    transaction.commit();
    // Returned as built above, without reading the row back; values the database itself might fill
    // in would not show here.
    return visit;
}

std::optional<Visit> get_visit(Database& db, const std::string& id) {
    auto lock = db.lock();
    return select_visit(db, id);
}

std::vector<Visit> list_visits(Database& db, const std::string& patient_id) {
    auto lock = db.lock();
    // Newest entry first, by when the visit was recorded and not by its date: a visit dated last
    // week but entered today comes before one entered yesterday.
    auto select =
        db.prepare(std::string(kSelect) + " WHERE patient_id = ?1 ORDER BY created_at DESC");
    select.bind(1, patient_id);
    std::vector<Visit> visits;
    while (select.step()) visits.push_back(read_visit(select));
    return visits;
}

std::string list_visit_summaries_json(Database& db, const std::string& patient_id) {
    using Kind = JsonColumn::Kind;
    // The entries stand in the order of the SELECT below, so a column has to be added to both at
    // the same place. The diagnosis alone is converted, by diagnosis_names; the others are plain
    // text.
    static constexpr JsonColumn columns[] = {
        {"id", Kind::text},
        {"date", Kind::text},
        {"time", Kind::optional_text},
        {"chief_complaint", Kind::optional_text},
        {"diagnosis", Kind::converted_text, diagnosis_names},
        {"created_at", Kind::text},
    };
    auto lock = db.lock();
    // Reads just the six columns of the summary, so long texts such as notes and report drafts are
    // not loaded. The order is that of list_visits.
    auto select = db.prepare(
        "SELECT id, date, time, chief_complaint, diagnosis, created_at FROM visits "
        "WHERE patient_id = ?1 ORDER BY created_at DESC");
    select.bind(1, patient_id);
    return rows_to_json(select, columns, 64);
}

bool delete_visit(Database& db, const std::string& id, const Seat& by) {
    // The statement has no value but the id, which update_visit binds, so the callback is left
    // empty. Going through update_visit gives a deletion the same handling by change_with_entry as
    // an edit.
    return update_visit(db, id, "DELETE FROM visits WHERE id = ?1", by, [](Statement&) {});
}

bool save_diagnosis_to_visit(Database& db, const std::string& visit_id, const std::string& text,
                             const Seat& by) {
    // Replaces the whole diagnosis: there is no COALESCE here, so nothing of the earlier text is
    // kept.
    return update_visit(db, visit_id, "UPDATE visits SET diagnosis = ?2 WHERE id = ?1", by,
                        [&](Statement& update) { update.bind(2, text); });
}

bool save_treatment_plan_snapshot(Database& db, const std::string& visit_id,
                                  const std::string& text, const Seat& by) {
    // Overwrites the stored plan in the same way and leaves the diagnosis alone.
    return update_visit(db, visit_id, "UPDATE visits SET treatment_plan = ?2 WHERE id = ?1", by,
                        [&](Statement& update) { update.bind(2, text); });
}

bool update_visit_billing(Database& db, const std::string& visit_id, const VisitBillingUpdate& in,
                          const Seat& by, const EditBase& base) {
    // A field left empty in `in` is bound as NULL, and COALESCE then keeps the stored value. With
    // only pain_scale_post set to 3, that column becomes 3 and the other nine keep what they had.
    // It follows that this function sets or replaces values but does not turn one back into NULL.
    return update_visit(
        db, visit_id,
        "UPDATE visits SET pain_scale_pre = COALESCE(?2, pain_scale_pre), pain_scale_post = "
        "COALESCE(?3, pain_scale_post), treatment_start = COALESCE(?4, treatment_start), "
        "treatment_end = COALESCE(?5, treatment_end), icd10_codes = COALESCE(?6, icd10_codes), "
        "cpt_codes = COALESCE(?7, cpt_codes), insurer_id = COALESCE(?8, insurer_id), "
        "insurance_plan_id = COALESCE(?9, insurance_plan_id), report_draft = COALESCE(?10, "
        "report_draft), report_draft_en = COALESCE(?11, report_draft_en) WHERE id = ?1",
        by,
        [&](Statement& update) {
            // The numbers must match the placeholders in the SQL above, ?2 to ?11. The two pain
            // scores, or two of the text fields, could be swapped without the compiler noticing.
            update.bind(2, in.pain_scale_pre)
                .bind(3, in.pain_scale_post)
                .bind(4, in.treatment_start)
                .bind(5, in.treatment_end)
                .bind(6, in.icd10_codes)
                .bind(7, in.cpt_codes)
                .bind(8, in.insurer_id)
                .bind(9, in.insurance_plan_id)
                .bind(10, in.report_draft)
                .bind(11, in.report_draft_en);
        },
        base);
}

}  // namespace velmora
