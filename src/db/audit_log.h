#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "db/database.h"
#include "db/record_stamp.h"
#include "models/audit_entry.h"

namespace velmora {

class Database;

// Appends one entry for `record` at the end of the chain. Needs the lock held and a transaction
// begun with Begin::immediate around the change it records, so that the change and its entry
// are kept or lost together and no other writer comes between reading the last link and
// writing the next.
void append_audit_entry(Database& db, const Seat& seat, const AuditRecord& record);

// Changes one existing record and logs what changed, both in one transaction: `read(db, id)`
// gives the record (nothing when absent), `write()` changes it, `diff(before, after)` lists the
// changed fields. The entry says "updated", or "deleted" when the record is gone afterwards; a
// write that changes no field logs nothing and leaves the version. False, with nothing written,
// when there is no such record; a ConflictError, with nothing written, when a field written
// differs from what the caller loaded (`base`). Takes the lock; retried as write_transaction is.
template <typename Record, typename Read, typename Write, typename Diff>
bool change_with_entry(Database& db, const Seat& by, const char* kind, const std::string& id,
                       std::string Record::*patient_id, Read read, Write write, Diff diff,
                       const EditBase& base = {}) {
    return write_transaction(db, [&] {
        const std::optional<Record> before = read(db, id);
        if (!before) return false;
        write();
        const std::optional<Record> after = read(db, id);
        const std::vector<AuditChange> changes = diff(before, after);
        if (!base.empty())
            refuse_conflicts(db, kind, id, base, diff(std::nullopt, before), changes);
        if (changes.empty()) return true;
        if (after) stamp_change(db, kind, id, by);
        append_audit_entry(
            db, by, {after ? "updated" : "deleted", kind, id, (*before).*patient_id, changes});
        return true;
    });
}

// The same in a transaction of its own, for what happens outside the tables (files, a restored
// copy) and for views. Takes the lock.
void record_audit_entry(Database& db, const Seat& seat, const AuditRecord& record);

// Who is acting in this process, and which records it showed lately.
class AuditSession {
  public:
    // `unsigned_actor`: who acts while no account is signed in (the command line's user).
    AuditSession(std::string unsigned_actor, std::string host);

    Seat seat() const;
    // The signed-in account's e-mail; nothing on signing out.
    void set_account(const std::optional<std::string>& email);
    // Whether a view of the record should be written now: at most one per record per seat in
    // kViewInterval. Counts the view as written when it answers yes.
    bool view_due(const std::string& record_kind, const std::string& record_id,
                  std::chrono::system_clock::time_point now);

    static constexpr auto kViewInterval = std::chrono::minutes(10);

  private:
    mutable std::mutex mutex_;
    std::string unsigned_actor_;
    std::string host_;
    std::optional<std::string> account_;
    std::map<std::pair<std::string, std::string>, std::chrono::system_clock::time_point> views_;
};

// A "viewed" entry for the record, unless this seat showed it within the interval.
void record_view(Database& db, AuditSession& session, const std::string& record_kind,
                 const std::string& record_id, const std::optional<std::string>& patient_id);

struct AuditQuery {
    std::optional<std::string> patient_id, actor, action, record_kind;
    std::optional<std::string> from, to;  // UTC calendar dates, both included
    std::int64_t limit = 100;
    std::int64_t offset = 0;
};
inline constexpr std::int64_t kMaxAuditPage = 1000;

// The entries that match, newest first, as a JSON array.
std::string list_audit_entries_json(Database& db, const AuditQuery& query);

struct AuditVerdict {
    bool ok = true;
    std::int64_t entries = 0;
    // The position of the first entry that was changed, removed or moved.
    std::optional<std::int64_t> first_bad;
};

// Walks the whole chain from its first entry. Takes the lock.
AuditVerdict verify_audit_log(Database& db);

}  // namespace velmora
