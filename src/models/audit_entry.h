#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/json_writer.h"

namespace velmora {

// Who acts and from which computer: the signed-in account (or the command line with the
// operating-system user) and the host name.
struct Seat {
    std::string actor;
    std::string host;
};

// One field of a record as it was and as it became; absent on one side for a creation or a
// deletion.
struct AuditChange {
    std::string field;
    OptText old_value, new_value;
};

// What one command did to one record.
struct AuditRecord {
    std::string action;  // "created", "updated", "deleted", "viewed", "saved", "restored"
    std::string record_kind;
    std::string record_id;
    OptText patient_id;
    std::vector<AuditChange> changes;
};

// One link of the log's chain as stored; the changes as the JSON text the hash covers.
struct AuditEntry {
    std::int64_t seq = 0;
    std::string at;  // UTC, fixed width: 2025-03-04T15:26:07.123Z
    Seat seat;
    std::string action, record_kind, record_id;
    OptText patient_id;
    std::string changes_json;
    std::string prev_hash, hash;
};

// Adds a change for `field` when the two values differ.
void add_change(std::vector<AuditChange>& changes, std::string_view field, const OptText& before,
                const OptText& after);
void add_change(std::vector<AuditChange>& changes, std::string_view field, const OptInt& before,
                const OptInt& after);

inline OptText audit_value(const std::string& value) {
    return value;
}
inline OptText audit_value(const OptText& value) {
    return value;
}
inline OptText audit_value(const OptInt& value) {
    return value ? OptText(std::to_string(*value)) : std::nullopt;
}
inline OptText audit_value(std::int32_t value) {
    return std::to_string(value);
}

// A change of one field of a record that may be absent before (a creation) or after (a
// deletion).
template <typename Record, typename Value>
void add_change(std::vector<AuditChange>& changes, std::string_view field,
                const std::optional<Record>& before, const std::optional<Record>& after,
                Value Record::*member) {
    add_change(changes, field, before ? audit_value((*before).*member) : std::nullopt,
               after ? audit_value((*after).*member) : std::nullopt);
}

// The changes as the JSON array the log stores and the interface reads:
// [{"field": ..., "old": ..., "new": ...}].
std::string changes_json(const std::vector<AuditChange>& changes);

// The SHA-256 (lower-case hex) that seals an entry: over every stored field of it, the previous
// entry's hash among them, each length-prefixed so that no two entries share the same input.
std::string audit_entry_hash(const AuditEntry& entry);

// Lower-case hex SHA-256 of any bytes, for the files the log names.
std::string sha256_hex(std::string_view bytes);

// The time of an entry: millisecond UTC, one width for all, so text order is time order.
std::string audit_timestamp(std::chrono::system_clock::time_point when);

}  // namespace velmora
