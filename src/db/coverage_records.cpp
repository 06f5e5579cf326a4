/*
 * Builds one JSON object out of four reads: patients, their newest visit naming an insurer or
 * plan, visits, and acupuncture sessions. The two public functions differ only in the Scope they
 * pass: an SQL condition on the patient id, the values it binds and, for a date range, the
 * calendar years to keep. within_years numbers the year parameters and query binds them, so both
 * must agree that these come straight after the patient values.
 */
#include "db/coverage_records.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/row_json.h"

namespace velmora {

namespace {

using Kind = JsonColumn::Kind;

// Which patients a read covers (a condition that follows their id, binding `values` from ?1) and,
// for a range, which years of their records.
struct Scope {
    // Pasted as SQL right after a patient id column in each read, so it starts with a space and
    // names its values only as parameters.
    std::string patients;
    std::vector<std::string> values;
    std::optional<std::pair<std::string, std::string>> years;  // first day, day after the last
};

// The condition on a date column that keeps the scope's years, binding after its patient values.
std::string within_years(const Scope& scope, const char* column) {
    // With a range, `values` holds two dates, so the years become ?3 and ?4. Comparing them as
    // text works because ISO dates sort in calendar order.
    if (!scope.years) return "";
    const auto first = std::to_string(scope.values.size() + 1);
    const auto after = std::to_string(scope.values.size() + 2);
    return std::string(" AND ") + column + " >= ?" + first + " AND " + column + " < ?" + after;
}

std::string query(Database& db, const std::string& sql, std::span<const JsonColumn> columns,
                  const Scope& scope, bool dated) {
    auto select = db.prepare(sql);
    int index = 1;
    for (const auto& value : scope.values) select.bind(index++, value);
    // `dated` says whether the SQL carries the within_years condition; binding years to a
    // statement without those parameters would fail. After the loop `index` is values.size() + 1,
    // the number within_years gave the first day.
    if (dated && scope.years) {
        select.bind(index, scope.years->first);
        select.bind(index + 1, scope.years->second);
    }
    return rows_to_json(select, columns, 256);
}

// The first day of the year of an ISO date, or of the year after it.
std::string year_start(const std::string& date, int years_on) {
    // Only the first four characters are checked and used: 2024-12-15 with years_on 1 gives
    // 2025-01-01.
    if (date.size() < 4 || !std::all_of(date.begin(), date.begin() + 4,
                                        [](unsigned char c) { return std::isdigit(c) != 0; }))
        throw std::invalid_argument("not a date: " + date);
    return std::to_string(std::stoi(date.substr(0, 4)) + years_on) + "-01-01";
}

std::string coverage_records_json(Database& db, const Scope& scope) {
    static constexpr JsonColumn patient_columns[] = {{"id", Kind::text},
                                                     {"insurance_id", Kind::optional_text},
                                                     {"insurance_plan_id", Kind::optional_text}};
    static constexpr JsonColumn plan_visit_columns[] = {{"patient_id", Kind::text},
                                                        {"insurance_plan_id", Kind::optional_text},
                                                        {"insurer_id", Kind::optional_text}};
    static constexpr JsonColumn visit_columns[] = {{"id", Kind::text},
                                                   {"patient_id", Kind::text},
                                                   {"date", Kind::text},
                                                   {"cpt_codes", Kind::optional_text}};
    static constexpr JsonColumn session_columns[] = {{"id", Kind::text},
                                                     {"plan_id", Kind::text},
                                                     {"patient_id", Kind::text},
                                                     {"kind", Kind::text},
                                                     {"scheduled_date", Kind::text},
                                                     {"scheduled_time", Kind::optional_text},
                                                     {"completed_at", Kind::optional_text}};
    // One lock spans the four reads, so no other store operation of this process can change the
    // records between them and leave the parts disagreeing.
    auto lock = db.lock();
    std::string out = "{\"patients\":";
    out += query(
        db, "SELECT id, insurance_id, insurance_plan_id FROM patients WHERE id" + scope.patients,
        patient_columns, scope, false);
    out += ",\"plan_visits\":";
    // ROW_NUMBER leaves one row per patient even when visits share a created_at. NULL compared
    // with '' is not true, so visits with both columns NULL or empty drop out before the
    // numbering. The years are not applied here: the newest such visit may lie outside them.
    out += query(db,
                 "SELECT patient_id, insurance_plan_id, insurer_id FROM (SELECT patient_id, "
                 "insurance_plan_id, insurer_id, ROW_NUMBER() OVER (PARTITION BY patient_id ORDER "
                 "BY created_at DESC) AS newest FROM visits WHERE (insurance_plan_id <> '' OR "
                 "insurer_id <> '') AND patient_id" +
                     scope.patients + ") AS named WHERE newest = 1",
                 plan_visit_columns, scope, false);
    out += ",\"visits\":";
    out += query(db,
                 "SELECT id, patient_id, date, cpt_codes FROM visits WHERE patient_id" +
                     scope.patients + within_years(scope, "date"),
                 visit_columns, scope, true);
    out += ",\"sessions\":";
    out +=
        query(db,
              "SELECT id, plan_id, patient_id, kind, scheduled_date, scheduled_time, completed_at "
              "FROM "
              "plan_sessions WHERE kind = 'acupuncture' AND patient_id" +
                  scope.patients + within_years(scope, "scheduled_date"),
              session_columns, scope, true);
    out += '}';
    return out;
}

}  // namespace

std::string list_coverage_records_json(Database& db, const std::string& start,
                                       const std::string& end) {
    // A session of any kind in the range brings a patient in, though only acupuncture ones are
    // listed. From 2024-12-15 to 2025-01-10 the years run from 2024-01-01 up to, but not
    // including, 2026-01-01. The scope is built first, so a malformed date throws before the lock
    // is taken.
    return coverage_records_json(
        db, {" IN (SELECT patient_id FROM plan_sessions WHERE scheduled_date >= ?1 AND "
             "scheduled_date <= ?2)",
             {start, end},
             std::pair(year_start(start, 0), year_start(end, 1))});
}

std::string get_patient_coverage_records_json(Database& db, const std::string& patient_id) {
    // Without years, within_years adds nothing and query binds the id alone.
    return coverage_records_json(db, {" = ?1", {patient_id}, std::nullopt});
}

}  // namespace velmora
