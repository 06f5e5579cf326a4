/*
 * Stamps saved records and catches edits that crossed, working on the version, updated_by and
 * updated_at columns of the table a record kind maps to. Conflicts are found by comparing field
 * lists in memory; the database is asked only once a conflict is certain, to learn who saved last.
 * Within one write refuse_conflicts has to come before stamp_change, because afterwards the row
 * already names the caller as its last changer.
 */
#include "db/record_stamp.h"

#include <algorithm>
#include <array>
#include <utility>

#include "db/database.h"

namespace velmora {
namespace {

// The tables of the record kinds, as fixed literals: a kind never reaches the SQL unchecked.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTables{{
    {"patient", "patients"},
    {"visit", "visits"},
    {"plan", "treatment_plans"},
    {"session", "plan_sessions"},
    {"clinic_profile", "clinic_profile"},
}};

std::string_view table_of(std::string_view kind) {
    for (const auto& [name, table] : kTables)
        if (name == kind) return table;
    throw DbError("no table keeps records of kind " + std::string(kind));
}

// On a server, the staff member's own login role; on this computer, whoever is signed in.
std::string changer(Database& db, const Seat& by) {
    if (db.engine() != Engine::postgres) return by.actor;
    auto select = db.prepare("SELECT current_user::text");
    select.step();
    return select.text(0);
}

const AuditChange* find_field(const std::vector<AuditChange>& changes, std::string_view field) {
    const auto found = std::find_if(changes.begin(), changes.end(),
                                    [&](const AuditChange& c) { return c.field == field; });
    return found == changes.end() ? nullptr : &*found;
}

}  // namespace

void stamp_change(Database& db, std::string_view kind, const std::string& id, const Seat& by,
                  const std::string& at) {
    // The increment happens inside the UPDATE, so no version has to be read first. An unknown kind
    // throws in table_of before the statement is prepared.
    db.prepare("UPDATE " + std::string(table_of(kind)) +
               " SET version = version + 1, updated_by = ?1, updated_at = ?2 WHERE id = ?3")
        .bind(1, changer(db, by))
        .bind(2, at)
        .bind(3, id)
        .run();
}

void refuse_conflicts(Database& db, std::string_view kind, const std::string& id,
                      const EditBase& base, const std::vector<AuditChange>& stored,
                      const std::vector<AuditChange>& written) {
    EditConflict conflict{.kind = std::string(kind), .id = id};
    for (const auto& change : written) {
        // A field missing from base gives nothing to compare with and is skipped.
        const auto loaded = base.find(change.field);
        if (loaded == base.end()) continue;
        const AuditChange* held = find_field(stored, change.field);
        // A field missing from stored counts as null. Loaded "A", saved "B", written "C" is a
        // conflict; loaded "A" and saved "A" is not, whatever is written.
        OptText saved = held ? held->new_value : std::nullopt;
        if (saved != loaded->second)
            conflict.fields.push_back(
                {change.field, loaded->second, std::move(saved), change.new_value});
    }
    if (conflict.fields.empty()) return;
    auto select = db.prepare("SELECT version, updated_by, updated_at FROM " +
                             std::string(table_of(kind)) + " WHERE id = ?1");
    select.bind(1, id);
    // Without a row the conflict is still thrown, with these three members left as they were.
    if (select.step()) {
        conflict.version = select.int64(0);
        conflict.changed_by = select.optional_text(1);
        conflict.changed_at = select.optional_text(2);
    }
    throw ConflictError(conflict);
}

}  // namespace velmora
