/*
 * Keeps the audit_log table as a chain in which each new row stores the hash of the row before it
 * and a hash computed from its own entry. Appending reads the newest row, links the new entry to
 * it and inserts it; verification walks the rows in seq order and recomputes both. Listing reads
 * the same columns with optional filters and returns JSON. AuditSession, guarded by its own mutex,
 * supplies the acting seat and limits how often a view is logged.
 */
#include "db/audit_log.h"

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "models/dates.h"

namespace velmora {
namespace {

// The link before the first entry.
const std::string kGenesisHash(64, '0');

// The column order is a contract with read_entry, which reads by position; callers add their own
// WHERE and ORDER BY.
constexpr const char* kColumns =
    "SELECT seq, at, actor, host, action, record_kind, record_id, patient_id, changes, "
    "prev_hash, hash FROM audit_log";

AuditEntry read_entry(const Statement& r) {
    AuditEntry entry;
    entry.seq = r.int64(0);
    entry.at = r.text(1);
    entry.seat = {r.text(2), r.text(3)};
    entry.action = r.text(4);
    entry.record_kind = r.text(5);
    entry.record_id = r.text(6);
    entry.patient_id = r.optional_text(7);
    // Kept as the stored text, not parsed, so verification hashes what the row holds.
    entry.changes_json = r.text(8);
    entry.prev_hash = r.text(9);
    entry.hash = r.text(10);
    return entry;
}

nlohmann::ordered_json entry_json(const AuditEntry& entry) {
    // Parsing with exceptions off gives a discarded value for malformed text, which becomes null
    // below instead of failing the whole page.
    auto changes = nlohmann::ordered_json::parse(entry.changes_json, nullptr, false);
    return {{"seq", entry.seq},
            {"at", entry.at},
            {"actor", entry.seat.actor},
            {"host", entry.seat.host},
            {"action", entry.action},
            {"record_kind", entry.record_kind},
            {"record_id", entry.record_id},
            {"patient_id", entry.patient_id ? nlohmann::ordered_json(*entry.patient_id) : nullptr},
            {"changes", changes.is_discarded() ? nullptr : std::move(changes)}};
}

}  // namespace

// The initial seq of 1 and the genesis hash stand only when the table is empty.
void append_audit_entry(Database& db, const Seat& seat, const AuditRecord& record) {
    AuditEntry entry{.seq = 1,
                     .at = audit_timestamp(std::chrono::system_clock::now()),
                     .seat = seat,
                     .action = record.action,
                     .record_kind = record.record_kind,
                     .record_id = record.record_id,
                     .patient_id = record.patient_id,
                     .changes_json = changes_json(record.changes),
                     .prev_hash = kGenesisHash};
    {
        // With 41 as the highest seq, the new entry gets 42 and row 41's hash as prev_hash. The
        // block ends this SELECT before the INSERT runs.
        auto last = db.prepare("SELECT seq, hash FROM audit_log ORDER BY seq DESC LIMIT 1");
        if (last.step()) {
            entry.seq = last.int64(0) + 1;
            entry.prev_hash = last.text(1);
        }
    }
    // Computed only after seq and prev_hash are final. The hash field is still empty here but
    // filled when verify_audit_log recomputes, so the result must not depend on it.
    entry.hash = audit_entry_hash(entry);
    db.prepare(
          "INSERT INTO audit_log (seq, at, actor, host, action, record_kind, record_id, "
          "patient_id, changes, prev_hash, hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
          "?10, ?11)")
        .bind(1, entry.seq)
        .bind(2, entry.at)
        .bind(3, entry.seat.actor)
        .bind(4, entry.seat.host)
        .bind(5, entry.action)
        .bind(6, entry.record_kind)
        .bind(7, entry.record_id)
        .bind(8, entry.patient_id)
        .bind(9, entry.changes_json)
        .bind(10, entry.prev_hash)
        .bind(11, entry.hash)
        .run();
}

void record_audit_entry(Database& db, const Seat& seat, const AuditRecord& record) {
    // Declared before the transaction, so it is released only after the transaction has ended.
    auto lock = db.lock();
    Transaction transaction(db, Begin::immediate);
    append_audit_entry(db, seat, record);
    transaction.commit();
}

AuditSession::AuditSession(std::string unsigned_actor, std::string host)
    : unsigned_actor_(std::move(unsigned_actor)), host_(std::move(host)) {}

Seat AuditSession::seat() const {
    std::lock_guard guard(mutex_);
    return {account_.value_or(unsigned_actor_), host_};
}

void AuditSession::set_account(const std::optional<std::string>& email) {
    std::lock_guard guard(mutex_);
    account_ = email;
    views_.clear();  // another person's views are theirs
}

bool AuditSession::view_due(const std::string& record_kind, const std::string& record_id,
                            std::chrono::system_clock::time_point now) {
    std::lock_guard guard(mutex_);
    // Views older than the interval decide nothing any more.
    std::erase_if(views_, [&](const auto& view) { return now - view.second >= kViewInterval; });
    // try_emplace leaves an existing time alone, so a refused view does not extend the interval:
    // written at 10:00, refused at 10:06, due again at 10:10.
    return views_.try_emplace({record_kind, record_id}, now).second;
}

void record_view(Database& db, AuditSession& session, const std::string& record_kind,
                 const std::string& record_id, const std::optional<std::string>& patient_id) {
    // The session's mutex is released again before record_audit_entry takes the database lock, so
    // the two are not held together here.
    if (!session.view_due(record_kind, record_id, std::chrono::system_clock::now())) return;
    record_audit_entry(db, session.seat(), {"viewed", record_kind, record_id, patient_id, {}});
}

std::string list_audit_entries_json(Database& db, const AuditQuery& query) {
    std::string sql = kColumns;
    std::vector<std::string> values;
    // An empty `values` marks the first condition, so the push must come after that test.
    // Conditions are fixed text; the caller's values are only bound.
    const auto where = [&](const char* condition, std::string value) {
        sql += values.empty() ? " WHERE " : " AND ";
        sql += condition;
        values.push_back(std::move(value));
    };
    if (query.patient_id) where("patient_id = ?", *query.patient_id);
    if (query.actor) where("actor = ?", *query.actor);
    if (query.action) where("action = ?", *query.action);
    if (query.record_kind) where("record_kind = ?", *query.record_kind);
    // Entry times are fixed-width UTC text, so whole days compare as text prefixes.
    if (query.from) where("at >= ?", format_date(parse_date(*query.from)));
    // The end day is included by comparing with the day after: "2025-03-04" becomes at <
    // "2025-03-05".
    if (query.to) where("at < ?", format_date(parse_date(*query.to) + std::chrono::days(1)));
    sql += " ORDER BY seq DESC LIMIT ? OFFSET ?";
    if (query.limit < 1 || query.limit > kMaxAuditPage)
        throw std::invalid_argument("limit must be between 1 and " + std::to_string(kMaxAuditPage));
    if (query.offset < 0) throw std::invalid_argument("offset must not be negative");

    auto entries = nlohmann::ordered_json::array();
    auto lock = db.lock();
    auto select = db.prepare(sql);
    // Binding follows the order in which the conditions were added. With two filters they take 1
    // and 2, leaving index at 3 for the limit and 4 for the offset.
    int index = 1;
    for (const auto& value : values) select.bind(index++, value);
    select.bind(index, query.limit).bind(index + 1, query.offset);
    while (select.step()) entries.push_back(entry_json(read_entry(select)));
    // Invalid UTF-8 in a stored text is replaced in the output; the default handler would throw.
    return entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AuditVerdict verify_audit_log(Database& db) {
    AuditVerdict verdict;
    std::string expected_prev = kGenesisHash;
    auto lock = db.lock();
    auto select = db.prepare(std::string(kColumns) + " ORDER BY seq");
    while (select.step()) {
        const AuditEntry entry = read_entry(select);
        const std::int64_t expected_seq = verdict.entries + 1;
        ++verdict.entries;
        // After the first failure the loop only counts, so `entries` still covers every row while
        // first_bad stays at the earliest problem.
        if (!verdict.ok) continue;
        // A gap names the first missing entry; anything else names the entry that fails.
        if (entry.seq != expected_seq) {
            verdict.ok = false;
            // For rows 1, 2, 5 the third is expected to be 3, and min(5, 3) names 3. A seq below
            // the expected one names that row itself.
            verdict.first_bad = std::min(entry.seq, expected_seq);
        } else if (entry.prev_hash != expected_prev || audit_entry_hash(entry) != entry.hash) {
            verdict.ok = false;
            verdict.first_bad = entry.seq;
        }
        expected_prev = entry.hash;
    }
    return verdict;
}

}  // namespace velmora
