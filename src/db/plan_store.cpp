/*
 * Keeps treatment plans and the dated sessions that belong to them. Creating a plan works out its
 * schedule first, then in one transaction retires the patient's active plans, inserts the plan
 * with its sessions and logs it. Edits of a single session pass through change_session and
 * superseding a plan through change_with_entry, both with a select function and a change function
 * from here. update_treatment_plan runs its own sequence, as it may touch the plan and its open
 * sessions together. The calendar lists join sessions to patients and go out as JSON, while the
 * other reads return structs.
 */
#include "db/plan_store.h"

#include "db/audit_log.h"
#include "db/database.h"
#include "db/ids.h"
#include "db/record_stamp.h"
#include "db/row_json.h"
#include "models/plan_schedule.h"

namespace velmora {
namespace {

// Ends with a space and without a FROM, which each user adds; kSelectSession has its FROM already,
// so what follows it starts with a space. read_plan and read_session take columns by position, so
// a change in either list must be made in its reader too.
constexpr const char* kSelectPlan =
    "SELECT id, patient_id, created_visit_id, started_on, ends_on, status, formula_json, "
    "acupoints_json, acupuncture_cadence, herb_cadence_days, notes, created_at ";

// Untimed sessions (herb refills) first in their day, as SQLite sorts NULL and PostgreSQL does
// when told.
constexpr const char* kSessionOrder = " ORDER BY scheduled_date, scheduled_time NULLS FIRST, kind";

TreatmentPlan read_plan(const Statement& r) {
    return {
        .id = r.text(0),
        .patient_id = r.text(1),
        .created_visit_id = r.text(2),
        .started_on = r.text(3),
        .ends_on = r.text(4),
        .status = r.text(5),
        .formula_json = r.optional_text(6),
        .acupoints_json = r.optional_text(7),
        .acupuncture_cadence = r.int32(8),
        .herb_cadence_days = r.int32(9),
        .notes = r.optional_text(10),
        .created_at = r.text(11),
    };
}

PlanSession read_session(const Statement& r) {
    return {
        .id = r.text(0),
        .plan_id = r.text(1),
        .patient_id = r.text(2),
        .kind = r.text(3),
        .scheduled_date = r.text(4),
        .scheduled_time = r.optional_text(5),
        .duration_min = r.optional_int32(6),
        .completed_at = r.optional_text(7),
        .notes = r.optional_text(8),
    };
}

// Tells whether the JSON text holds a formula without parsing it: absent, blank and a bare null
// count as none, anything else as one, even "{}". For " null\n" the first and last visible
// characters are at 1 and 4, so the 4 characters from 1 are compared with "null" and the answer is
// false.
bool has_formula(const OptText& formula_json) {
    if (!formula_json) return false;
    const auto& text = *formula_json;
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return false;
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.compare(first, last - first + 1, "null") != 0;
}

// Takes the lock itself and binds `key` as ?1, the one parameter the SQL may have. No match gives
// an empty vector.
std::vector<TreatmentPlan> select_plans(Database& db, const std::string& sql,
                                        const std::string& key) {
    auto lock = db.lock();
    auto select = db.prepare(sql);
    select.bind(1, key);
    std::vector<TreatmentPlan> plans;
    while (select.step()) plans.push_back(read_plan(select));
    return plans;
}

constexpr const char* kSelectSession =
    "SELECT id, plan_id, patient_id, kind, scheduled_date, scheduled_time, duration_min, "
    "completed_at, notes FROM plan_sessions";

// Takes no lock, unlike select_plans: it serves as a step inside a larger change, called within
// write_transaction or handed to change_with_entry.
std::optional<TreatmentPlan> select_plan(Database& db, const std::string& id) {
    auto select = db.prepare(std::string(kSelectPlan) + "FROM treatment_plans WHERE id = ?1");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return read_plan(select);
}

std::optional<PlanSession> select_session(Database& db, const std::string& id) {
    auto select = db.prepare(std::string(kSelectSession) + " WHERE id = ?1");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return read_session(select);
}

// The fields of a plan that the log follows; id, patient_id and created_at are not among them.
// With no `before` it describes the whole plan, which create_treatment_plan uses for a new plan
// and update_treatment_plan to state the stored values for the conflict check.
std::vector<AuditChange> plan_changes(const std::optional<TreatmentPlan>& before,
                                      const std::optional<TreatmentPlan>& after) {
    std::vector<AuditChange> c;
    add_change(c, "created_visit_id", before, after, &TreatmentPlan::created_visit_id);
    add_change(c, "started_on", before, after, &TreatmentPlan::started_on);
    add_change(c, "ends_on", before, after, &TreatmentPlan::ends_on);
    add_change(c, "status", before, after, &TreatmentPlan::status);
    add_change(c, "formula_json", before, after, &TreatmentPlan::formula_json);
    add_change(c, "acupoints_json", before, after, &TreatmentPlan::acupoints_json);
    add_change(c, "acupuncture_cadence", before, after, &TreatmentPlan::acupuncture_cadence);
    add_change(c, "herb_cadence_days", before, after, &TreatmentPlan::herb_cadence_days);
    add_change(c, "notes", before, after, &TreatmentPlan::notes);
    return c;
}

std::vector<AuditChange> session_changes(const std::optional<PlanSession>& before,
                                         const std::optional<PlanSession>& after) {
    std::vector<AuditChange> c;
    add_change(c, "plan_id", before, after, &PlanSession::plan_id);
    add_change(c, "kind", before, after, &PlanSession::kind);
    add_change(c, "scheduled_date", before, after, &PlanSession::scheduled_date);
    add_change(c, "scheduled_time", before, after, &PlanSession::scheduled_time);
    add_change(c, "duration_min", before, after, &PlanSession::duration_min);
    add_change(c, "completed_at", before, after, &PlanSession::completed_at);
    add_change(c, "notes", before, after, &PlanSession::notes);
    return c;
}

// Runs `sql` on an existing session, its id bound as ?1 and its own values by `bind`.
template <typename Bind>
bool change_session(Database& db, const std::string& id, const char* sql, const Seat& by, Bind bind,
                    const EditBase& base = {}) {
    return change_with_entry(
        db, by, "session", id, &PlanSession::patient_id, select_session,
        [&] {
            auto statement = db.prepare(sql);
            // ?1 is taken by the id here, so the callers' own values start at ?2.
            statement.bind(1, id);
            bind(statement);
            statement.run();
        },
        session_changes, base);
}

}  // namespace

// The id, the dates and the schedule are worked out before the transaction starts, so a failure
// there has written nothing and the transaction holds only the writes.
TreatmentPlan create_treatment_plan(Database& db, const TreatmentPlanCreate& in, const Seat& by) {
    const std::string id = new_id();
    const std::string created_at = now_timestamp();
    const Date start = parse_date(in.started_on);
    const Date end = plan_end(start, in.weeks);
    const std::string ends_on = format_date(end);
    // The formula counts by its content: a formula_json of "null" is passed on as no formula, the
    // same as an absent one.
    const auto schedule = generate_sessions(start, end, in.acupuncture_cadence,
                                            in.herb_cadence_days, has_formula(in.formula_json));
    // One time and one length for all acupuncture sessions of the plan, 09:00 and 60 minutes
    // unless given; herb refills use neither.
    const std::string time = in.visit_time.value_or("09:00");
    const std::int32_t duration = in.visit_duration_min.value_or(60);

    // Serves as the answer and as the log's picture of the new row, without reading the row back.
    // Its values, the status among them, must therefore stay equal to those of the INSERT below.
    TreatmentPlan plan{
        .id = id,
        .patient_id = in.patient_id,
        .created_visit_id = in.created_visit_id,
        .started_on = in.started_on,
        .ends_on = ends_on,
        .status = "active",
        .formula_json = in.formula_json,
        .acupoints_json = in.acupoints_json,
        .acupuncture_cadence = in.acupuncture_cadence,
        .herb_cadence_days = in.herb_cadence_days,
        .notes = in.notes,
        .created_at = created_at,
    };
    // The plan row and its sessions commit together or not at all, so a seat that stops half-way
    // leaves no plan without its schedule.
    write_transaction(db, [&] {
        // Has to run before the INSERT: afterwards the new plan would match the same condition and
        // be superseded at once.
        db.prepare(
              "UPDATE treatment_plans SET status = 'superseded' WHERE patient_id = ?1 AND status = "
              "'active'")
            .bind(1, in.patient_id)
            .run();
        // The status is a literal and takes no parameter, so from formula_json on each parameter
        // number is one less than the column's place: the seventh column is ?6.
        db.prepare(
              "INSERT INTO treatment_plans (id, patient_id, created_visit_id, started_on, "
              "ends_on, status, formula_json, acupoints_json, acupuncture_cadence, "
              "herb_cadence_days, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'active', ?6, "
              "?7, ?8, ?9, ?10, ?11)")
            .bind(1, id)
            .bind(2, in.patient_id)
            .bind(3, in.created_visit_id)
            .bind(4, in.started_on)
            .bind(5, ends_on)
            .bind(6, in.formula_json)
            .bind(7, in.acupoints_json)
            .bind(8, std::int64_t{in.acupuncture_cadence})
            .bind(9, std::int64_t{in.herb_cadence_days})
            .bind(10, in.notes)
            .bind(11, created_at)
            .run();
        // The sessions follow the plan row because their plan_id refers to it.
        for (const auto& session : schedule) {
            const std::string date = format_date(session.date);
            if (session.kind == GeneratedSession::Kind::acupuncture) {
                db.prepare(
                      "INSERT INTO plan_sessions (id, plan_id, patient_id, kind, "
                      "scheduled_date, scheduled_time, duration_min) VALUES (?1, ?2, ?3, "
                      "'acupuncture', ?4, ?5, ?6)")
                    .bind(1, new_id())
                    .bind(2, id)
                    .bind(3, in.patient_id)
                    .bind(4, date)
                    .bind(5, time)
                    .bind(6, std::int64_t{duration})
                    .run();
            } else {
                // Leaves scheduled_time and duration_min NULL, which puts a refill ahead of the
                // timed sessions of its day in the lists.
                db.prepare(
                      "INSERT INTO plan_sessions (id, plan_id, patient_id, kind, scheduled_date) "
                      "VALUES (?1, ?2, ?3, 'herb_refill', ?4)")
                    .bind(1, new_id())
                    .bind(2, id)
                    .bind(3, in.patient_id)
                    .bind(4, date)
                    .run();
            }
        }
        auto changes = plan_changes(std::nullopt, plan);
        // The schedule is logged as a count on the plan's own entry, not session by session: 12
        // sessions add one "sessions" change with the value 12.
        add_change(changes, "sessions", std::nullopt, std::to_string(schedule.size()));
        append_audit_entry(db, by, {"created", "plan", id, in.patient_id, changes});
    });
    return plan;
}

// Reads the plan, writes it, reads it again and compares the two readings; the conflict check, the
// session times and the log entry all build on that comparison. A new cadence changes only the
// plan row: sessions already scheduled keep their dates, and none are added or removed.
TreatmentPlan update_treatment_plan(Database& db, const TreatmentPlanUpdate& in, const Seat& by,
                                    const EditBase& base) {
    return write_transaction(db, [&] {
        const auto before = select_plan(db, in.id);
        if (!before) throw DbError("Query returned no rows");
        // Two rules in one statement: a null cadence keeps the stored value through COALESCE,
        // while formula_json, acupoints_json and notes are written as given, so a null there
        // clears the column.
        db.prepare(
              "UPDATE treatment_plans SET formula_json = ?1, acupoints_json = ?2, "
              "acupuncture_cadence = COALESCE(?3, acupuncture_cadence), herb_cadence_days = "
              "COALESCE(?4, herb_cadence_days), notes = ?5 WHERE id = ?6")
            .bind(1, in.formula_json)
            .bind(2, in.acupoints_json)
            .bind(3, in.acupuncture_cadence)
            .bind(4, in.herb_cadence_days)
            .bind(5, in.notes)
            .bind(6, in.id)
            .run();
        // Read back because COALESCE may have kept values that `in` does not hold. The row was
        // found above in this same transaction, so the result is dereferenced without a test.
        auto plan = *select_plan(db, in.id);
        auto changes = plan_changes(before, plan);
        // Comes after the UPDATE because it needs the list of what this edit changes. An exception
        // from here leaves the transaction before it commits, so the UPDATE does not stay. An
        // empty `base` skips the check.
        if (!base.empty())
            refuse_conflicts(db, "plan", in.id, base, plan_changes(std::nullopt, before), changes);
        // Either value alone is enough, and COALESCE keeps the other: a time of 10:30 without a
        // duration moves the sessions to 10:30 and leaves their length. Today's sessions are
        // included, by the local date.
        if (in.session_time || in.session_duration_min) {
            // Past, completed and herb sessions keep what they had.
            db.prepare(
                  "UPDATE plan_sessions SET scheduled_time = COALESCE(?1, scheduled_time), "
                  "duration_min = COALESCE(?2, duration_min) WHERE plan_id = ?3 AND kind = "
                  "'acupuncture' AND completed_at IS NULL AND scheduled_date >= ?4")
                .bind(1, in.session_time)
                .bind(2, in.session_duration_min)
                .bind(3, in.id)
                .bind(4, format_date(local_today()))
                .run();
            // Speaks of the UPDATE just run, so it must be read before stamp_change and
            // append_audit_entry. Without a matching session the log says nothing of times;
            // otherwise it gets only the new values, as the sessions may have had different old
            // ones.
            if (db.changes() > 0) {
                add_change(changes, "session_time", std::nullopt, in.session_time);
                add_change(changes, "session_duration_min", std::nullopt, in.session_duration_min);
            }
        }
        // When nothing is listed there is neither a stamp nor a log entry, and the plan is still
        // returned.
        if (!changes.empty()) {
            stamp_change(db, "plan", in.id, by);
            append_audit_entry(db, by, {"updated", "plan", in.id, plan.patient_id, changes});
        }
        return plan;
    });
}

// Creating a plan supersedes the active ones before it; should several be active all the same, the
// newest is taken. None active gives nullopt.
std::optional<TreatmentPlan> get_active_plan(Database& db, const std::string& patient_id) {
    auto plans = select_plans(db,
                              std::string(kSelectPlan) +
                                  "FROM treatment_plans WHERE patient_id = ?1 AND status = "
                                  "'active' ORDER BY created_at DESC LIMIT 1",
                              patient_id);
    if (plans.empty()) return std::nullopt;
    return std::move(plans.front());
}

std::vector<TreatmentPlan> list_patient_plans(Database& db, const std::string& patient_id) {
    return select_plans(db,
                        std::string(kSelectPlan) +
                            "FROM treatment_plans WHERE patient_id = ?1 ORDER BY created_at DESC",
                        patient_id);
}

// Changes only the status: the plan stays in list_patient_plans but get_active_plan no longer
// finds it.
bool supersede_plan(Database& db, const std::string& plan_id, const Seat& by) {
    return change_with_entry(
        db, by, "plan", plan_id, &TreatmentPlan::patient_id, select_plan,
        [&] {
            db.prepare("UPDATE treatment_plans SET status = 'superseded' WHERE id = ?1")
                .bind(1, plan_id)
                .run();
        },
        plan_changes);
}

// Completed sessions are included. Within a day the order is untimed first, then by time: a herb
// refill, then 09:00, then 14:00.
std::vector<PlanSession> list_plan_sessions(Database& db, const std::string& plan_id) {
    auto lock = db.lock();
    auto select = db.prepare(std::string(kSelectSession) + " WHERE plan_id = ?1" + kSessionOrder);
    select.bind(1, plan_id);
    std::vector<PlanSession> sessions;
    while (select.step()) sessions.push_back(read_session(select));
    return sessions;
}

namespace {

// The columns of a `PlanSessionWithPatient`, in the order of kSessionWithPatient's select.
constexpr JsonColumn kSessionWithPatientColumns[] = {
    {"id", JsonColumn::Kind::text},
    {"plan_id", JsonColumn::Kind::text},
    {"patient_id", JsonColumn::Kind::text},
    {"patient_name", JsonColumn::Kind::text},
    {"kind", JsonColumn::Kind::text},
    {"scheduled_date", JsonColumn::Kind::text},
    {"scheduled_time", JsonColumn::Kind::optional_text},
    {"duration_min", JsonColumn::Kind::optional_int32},
    {"completed_at", JsonColumn::Kind::optional_text},
    {"notes", JsonColumn::Kind::optional_text},
};
// Both ends of the range count, so the same date as start and end gives that one day. The
// patient's name stands fourth, where the columns above expect patient_name. Callers append their
// ORDER BY directly, starting with a space.
constexpr const char* kSessionWithPatient =
    "SELECT s.id, s.plan_id, s.patient_id, p.name, s.kind, s.scheduled_date, s.scheduled_time, "
    "s.duration_min, s.completed_at, s.notes FROM plan_sessions s JOIN patients p ON p.id = "
    "s.patient_id WHERE s.scheduled_date >= ?1 AND s.scheduled_date <= ?2";

}  // namespace

std::string list_sessions_in_range_json(Database& db, const std::string& start,
                                        const std::string& end) {
    auto lock = db.lock();
    auto select = db.prepare(std::string(kSessionWithPatient) +
                             " ORDER BY s.scheduled_date, s.scheduled_time NULLS FIRST, s.kind");
    select.bind(1, start).bind(2, end);
    return rows_to_json(select, kSessionWithPatientColumns, 256);
}

// Gives each patient's first open session in the range. ROW_NUMBER counts from 1 again for every
// patient, and since it is worked out after WHERE, only an outer query can keep place 1. Completed
// sessions must be dropped inside: with one completed on the 1st and open ones on the 3rd and 5th,
// the 3rd gets place 1. Dropped outside, the 1st would hold that place and the patient would be
// missing from the list.
std::string list_next_sessions_json(Database& db, const std::string& start,
                                    const std::string& end) {
    auto lock = db.lock();
    auto select = db.prepare(
        "SELECT id, plan_id, patient_id, name, kind, scheduled_date, scheduled_time, "
        "duration_min, completed_at, notes FROM (SELECT s.id, s.plan_id, s.patient_id, p.name, "
        "s.kind, s.scheduled_date, s.scheduled_time, s.duration_min, s.completed_at, s.notes, "
        "ROW_NUMBER() OVER (PARTITION BY s.patient_id ORDER BY s.scheduled_date, "
        "s.scheduled_time NULLS FIRST, s.kind) AS place FROM plan_sessions s JOIN patients p ON "
        "p.id = "
        "s.patient_id WHERE s.scheduled_date >= ?1 AND s.scheduled_date <= ?2 AND "
        "s.completed_at IS NULL) AS upcoming WHERE place = 1 ORDER BY scheduled_date, "
        "scheduled_time NULLS FIRST, kind");
    select.bind(1, start).bind(2, end);
    return rows_to_json(select, kSessionWithPatientColumns, 256);
}

// Sets the time without looking at the old one, so completing a session again replaces its
// completed_at with the later time.
bool complete_session(Database& db, const std::string& session_id, const Seat& by) {
    const std::string now = now_timestamp();
    return change_session(db, session_id,
                          "UPDATE plan_sessions SET completed_at = ?2 WHERE id = ?1", by,
                          [&](Statement& update) { update.bind(2, now); });
}

// Clearing completed_at makes the session open again for list_next_sessions_json and, from today
// on, for the time changes of update_treatment_plan. The binder is empty because the id is the
// only parameter.
bool uncomplete_session(Database& db, const std::string& session_id, const Seat& by) {
    return change_session(db, session_id,
                          "UPDATE plan_sessions SET completed_at = NULL WHERE id = ?1", by,
                          [](Statement&) {});
}

// Date, time and length are all written as given: an absent time or duration clears the column,
// where update_treatment_plan would keep it. A caller moving only the date must pass the other two
// along. completed_at is not touched.
bool reschedule_session(Database& db, const std::string& session_id, const std::string& date,
                        const OptText& time, const OptInt& duration_min, const Seat& by,
                        const EditBase& base) {
    return change_session(
        db, session_id,
        "UPDATE plan_sessions SET scheduled_date = ?2, scheduled_time = ?3, "
        "duration_min = ?4 WHERE id = ?1",
        by, [&](Statement& update) { update.bind(2, date).bind(3, time).bind(4, duration_min); },
        base);
}

bool delete_session(Database& db, const std::string& session_id, const Seat& by) {
    return change_session(db, session_id, "DELETE FROM plan_sessions WHERE id = ?1", by,
                          [](Statement&) {});
}

// Only the exact kind "acupuncture" keeps a time and a length; for any other kind both are dropped
// even when given. The length falls back to 60 minutes, but a missing time stays empty, without
// the 09:00 of create_treatment_plan.
PlanSession add_plan_session(Database& db, const NewPlanSession& in, const Seat& by) {
    const bool acupuncture = in.kind == "acupuncture";
    PlanSession session{
        .id = new_id(),
        .plan_id = in.plan_id,
        .patient_id = in.patient_id,
        .kind = in.kind,
        .scheduled_date = in.scheduled_date,
        .scheduled_time = acupuncture ? in.scheduled_time : std::nullopt,
        .duration_min = acupuncture ? OptInt(in.duration_min.value_or(60)) : std::nullopt,
    };
    // The lock is declared before the transaction, so it is destroyed after it and still held when
    // the transaction ends, also when an exception leaves early.
    auto lock = db.lock();
    Transaction transaction(db, Begin::immediate);
    db.prepare(
          "INSERT INTO plan_sessions (id, plan_id, patient_id, kind, scheduled_date, "
          "scheduled_time, duration_min) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, session.id)
        .bind(2, session.plan_id)
        .bind(3, session.patient_id)
        .bind(4, session.kind)
        .bind(5, session.scheduled_date)
        .bind(6, session.scheduled_time)
        .bind(7, session.duration_min)
        .run();
    append_audit_entry(db, by,
                       {"created", "session", session.id, session.patient_id,
                        session_changes(std::nullopt, session)});
    // Last, so that the session and its log entry are committed together.
    transaction.commit();
    return session;
}

}  // namespace velmora
