#include "db/clinic_profile_store.h"

#include "db/audit_log.h"
#include "db/database.h"
#include "db/ids.h"
#include "models/dates.h"

namespace velmora {

namespace {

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

}  // namespace

std::optional<ClinicProfile> get_clinic_profile(Database& db) {
    auto lock = db.lock();
    return select_profile(db);
}

ClinicProfile upsert_clinic_profile(Database& db, const ClinicProfileUpdate& input,
                                    const Seat& by) {
    ClinicProfile profile{"default", input, now_timestamp()};
    auto lock = db.lock();
    Transaction transaction(db, Begin::immediate);
    const auto before = select_profile(db);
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
    int index = 1;
    for (const auto& field : kClinicProfileFields)
        upsert.bind(index++, profile.fields.*field.member);
    upsert.bind(18, profile.updated_at).run();
    std::vector<AuditChange> changes;
    for (const auto& field : kClinicProfileFields)
        add_change(changes, field.name, before ? before->fields.*field.member : std::nullopt,
                   profile.fields.*field.member);
    if (!changes.empty())
        append_audit_entry(
            db, by,
            {before ? "updated" : "created", "clinic_profile", profile.id, std::nullopt, changes});
    transaction.commit();
    return profile;
}

}  // namespace velmora
