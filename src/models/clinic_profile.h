/*
 * Describes the editable part of a clinic profile once, as a struct of optional texts and a table
 * that pairs each member with its name, so code can loop over the fields instead of listing them.
 * The full profile wraps that struct with an id and a time, while an update is the bare struct.
 * Writing and reading both follow the table.
 */
#pragma once

#include <array>
#include <string>

#include "models/json_writer.h"

namespace velmora {

// A forward declaration is enough, as the reader is only passed by reference.
class RecordReader;

// The seventeen fields a save writes, in column and JSON order.
struct ClinicProfileFields {
    OptText clinic_name, clinic_address, clinic_address_street, clinic_address_city,
        clinic_address_state, clinic_address_zip, clinic_phone, clinic_fax, provider_name,
        provider_first_name, provider_last_name, provider_credentials, npi_number, state_license,
        tax_id, oa_submitter_id, default_cpt_codes;
};

struct ClinicProfileField {
    const char* name;  // JSON key and column name
    // Applied as `fields.*member`, it reaches this field in whichever instance is at hand.
    OptText ClinicProfileFields::*member;
};

// A new field needs a member, a row here and a larger size. A member without a row compiles but is
// neither written nor read; a size above the number of rows leaves null entries at the end.
inline constexpr std::array<ClinicProfileField, 17> kClinicProfileFields{{
    {"clinic_name", &ClinicProfileFields::clinic_name},
    {"clinic_address", &ClinicProfileFields::clinic_address},
    {"clinic_address_street", &ClinicProfileFields::clinic_address_street},
    {"clinic_address_city", &ClinicProfileFields::clinic_address_city},
    {"clinic_address_state", &ClinicProfileFields::clinic_address_state},
    {"clinic_address_zip", &ClinicProfileFields::clinic_address_zip},
    {"clinic_phone", &ClinicProfileFields::clinic_phone},
    {"clinic_fax", &ClinicProfileFields::clinic_fax},
    {"provider_name", &ClinicProfileFields::provider_name},
    {"provider_first_name", &ClinicProfileFields::provider_first_name},
    {"provider_last_name", &ClinicProfileFields::provider_last_name},
    {"provider_credentials", &ClinicProfileFields::provider_credentials},
    {"npi_number", &ClinicProfileFields::npi_number},
    {"state_license", &ClinicProfileFields::state_license},
    {"tax_id", &ClinicProfileFields::tax_id},
    {"oa_submitter_id", &ClinicProfileFields::oa_submitter_id},
    {"default_cpt_codes", &ClinicProfileFields::default_cpt_codes},
}};

struct ClinicProfile {
    // A profile built from scratch carries this id until something assigns another.
    std::string id = "default";
    ClinicProfileFields fields;
    std::string updated_at;
};

using ClinicProfileUpdate = ClinicProfileFields;

void write_json(std::string& out, const ClinicProfile& profile);
ClinicProfileUpdate read_clinic_profile_update(const RecordReader& data);

}  // namespace velmora
