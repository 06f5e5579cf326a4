/*
 * Reads and writes the one clinic profile row, whose id is the fixed text 'default'. Both public
 * functions go through select_profile, which takes no lock itself: a read locks around it, and a
 * save calls it inside write_transaction, which already holds the lock. A save merges the caller's
 * fields with the stored ones and upserts the row, and only then checks for conflicts and logs, so
 * it relies on the transaction rolling back when a step throws.
 */
#include "db/clinic_profile_store.h"

#include "db/audit_log.h"
#include "db/database.h"
#include "db/ids.h"
#include "db/record_stamp.h"
#include "models/dates.h"

namespace velmora {

namespace {

// Needs the lock held; returns nothing until a first save has made the row. Columns 1 to 17 are
// read by position, so the SELECT must name them in the order of kClinicProfileFields, with
// updated_at after them at 18.
std::optional<ClinicProfile> select_profile(Database& db) {
    auto select = db.prepare(
        "SELECT id, clinic_name, clinic_address, clinic_address_street, clinic_address_city, "
        "clinic_address_state, clinic_address_zip, clinic_phone, clinic_fax, provider_name, "
        "provider_first_name, provider_last_name, provider_credentials, npi_number, "
        "state_license, tax_id, oa_submitter_id, default_cpt_codes, updated_at FROM "
        "clinic_profile WHERE id = 'default'");
    if (!select.step()) return std::nullopt;
    ClinicProfile profile{select.text(0), {}, select.text(18)};
    int column = 1;
    for (const auto& field : kClinicProfileFields)
        profile.fields.*field.member = select.optional_text(column++);
    return profile;
}

// The profile's fields as the log lists them, each that differs between the two (either absent).
std::vector<AuditChange> profile_changes(const ClinicProfileFields* before,
                                         const ClinicProfileFields* after) {
    std::vector<AuditChange> changes;
    for (const auto& field : kClinicProfileFields)
        add_change(changes, field.name, before ? before->*field.member : std::nullopt,
                   after ? after->*field.member : std::nullopt);
    return changes;
}

}  // namespace

std::optional<ClinicProfile> get_clinic_profile(Database& db) {
    auto lock = db.lock();
    return select_profile(db);
}

ClinicProfile upsert_clinic_profile(Database& db, const ClinicProfileUpdate& input, const Seat& by,
                                    const EditBase& base) {
    ClinicProfile profile{"default", input, now_timestamp()};
    // The work may run again after a retryable failure while `profile` lives outside it, so the
    // stored row is read afresh on each attempt; updated_at stays the one taken before the first.
    return write_transaction(db, [&] {
        const auto before = select_profile(db);
        // An edit of a loaded profile writes only the fields it names in its base, so that two
        // seats changing different fields both keep theirs.
        if (before && !base.empty())
            for (const auto& field : kClinicProfileFields)
                if (!base.contains(field.name))
                    profile.fields.*field.member = before->fields.*field.member;
        auto upsert = db.prepare(
            "INSERT INTO clinic_profile (id, clinic_name, clinic_address, clinic_address_street, "
            "clinic_address_city, clinic_address_state, clinic_address_zip, clinic_phone, "
            "clinic_fax, provider_name, provider_first_name, provider_last_name, "
            "provider_credentials, npi_number, state_license, tax_id, oa_submitter_id, "
            "default_cpt_codes, updated_at) VALUES ('default', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
            "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) ON CONFLICT(id) DO UPDATE SET "
            "clinic_name = ?1, clinic_address = ?2, clinic_address_street = ?3, "
            "clinic_address_city = ?4, clinic_address_state = ?5, clinic_address_zip = ?6, "
            "clinic_phone = ?7, clinic_fax = ?8, provider_name = ?9, provider_first_name = ?10, "
            "provider_last_name = ?11, provider_credentials = ?12, npi_number = ?13, "
            "state_license = ?14, tax_id = ?15, oa_submitter_id = ?16, default_cpt_codes = ?17, "
            "updated_at = ?18");
        // Parameters ?1 to ?17 follow kClinicProfileFields as the SELECT does; a field inserted
        // there shifts the later numbers in both halves of the SQL and the 18 below.
        int index = 1;
        for (const auto& field : kClinicProfileFields)
            upsert.bind(index++, profile.fields.*field.member);
        upsert.bind(18, profile.updated_at).run();
        const auto changes = profile_changes(before ? &before->fields : nullptr, &profile.fields);
        // Comparing nothing with the stored row lists its current values for the check against the
        // base. The row has been written by now; a conflict throws out of the work and the
        // rollback undoes the write.
        if (!base.empty())
            refuse_conflicts(db, "clinic_profile", profile.id, base,
                             profile_changes(nullptr, before ? &before->fields : nullptr), changes);
        // Saving the same values again still moves updated_at but adds no stamp or log entry.
        if (!changes.empty()) {
            stamp_change(db, "clinic_profile", profile.id, by, profile.updated_at);
            append_audit_entry(db, by,
                               {before ? "updated" : "created", "clinic_profile", profile.id,
                                std::nullopt, changes});
        }
        return profile;
    });
}

}  // namespace velmora
