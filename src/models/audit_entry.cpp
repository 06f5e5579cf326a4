/*
 * Builds the contents of activity log entries: the list of changed fields and its JSON, the UTC
 * timestamp, and a SHA-256 hash over the entry. The hash covers the previous hash and the JSON
 * text exactly as stored in the entry, so a different spelling of the same changes gives a
 * different hash.
 */
#include "models/audit_entry.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>

namespace velmora {
namespace {

// The high four bits come first, so byte 0x4F becomes "4f" and a 32-byte digest 64 digits.
std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// The length prefix keeps the boundaries between parts in the hash: "ab" then "c" is hashed as
// 2:ab1:c, "a" then "bc" as 1:a2:bc. Without it both would be abc.
void add_part(crypto_hash_sha256_state& state, std::string_view part) {
    const std::string length = std::to_string(part.size()) + ':';
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(length.data()),
                              length.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()),
                              part.size());
}

}  // namespace

// Equal values add nothing, so callers can pass every field of a record and keep only the changes.
void add_change(std::vector<AuditChange>& changes, std::string_view field, const OptText& before,
                const OptText& after) {
    if (before != after) changes.push_back({std::string(field), before, after});
}

void add_change(std::vector<AuditChange>& changes, std::string_view field, const OptInt& before,
                const OptInt& after) {
    add_change(changes, field, audit_value(before), audit_value(after));
}

std::string changes_json(const std::vector<AuditChange>& changes) {
    std::string out = "[";
    for (const auto& change : changes) {
        // The length is 1 only while the opening bracket stands alone, so the first object gets no
        // comma; an empty list gives [].
        if (out.size() > 1) out += ',';
        JsonObject(out)
            .field("field", change.field)
            .field("old", change.old_value)
            .field("new", change.new_value);
    }
    out += ']';
    return out;
}

std::string audit_entry_hash(const AuditEntry& entry) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    const std::string seq = std::to_string(entry.seq);
    // A missing patient is told apart from an empty id by its marker.
    const std::string patient = entry.patient_id ? "p" + *entry.patient_id : "-";
    // The order of the parts is itself hashed: reordering them, or changing how one is written,
    // gives existing entries a different hash.
    for (const std::string* part :
         {&entry.prev_hash, &seq, &entry.at, &entry.seat.actor, &entry.seat.host, &entry.action,
          &entry.record_kind, &entry.record_id, &patient, &entry.changes_json})
        add_part(state, *part);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hex(digest, sizeof digest);
}

// Hashes the bytes as they are, without the length prefix add_part puts before each part.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(digest, sizeof digest);
}

std::string audit_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps times before 1970 right: 1500 ms before the epoch
    // falls on day -1 with 86398500 ms left, giving 1969-12-31T23:59:58.500Z.
    const auto millis = floor<milliseconds>(when);
    const auto day = floor<days>(millis);
    const year_month_day ymd{day};
    const hh_mm_ss time{millis - day};
    char buffer[32];
    std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return buffer;
}

}  // namespace velmora
