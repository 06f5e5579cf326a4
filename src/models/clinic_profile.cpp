/*
 * Writes and reads a clinic profile by looping over kClinicProfileFields, so a row added to that
 * table is handled in both directions without a change here.
 */
#include "models/clinic_profile.h"

#include "models/record_reader.h"

namespace velmora {

void write_json(std::string& out, const ClinicProfile& profile) {
    JsonObject object(out);
    object.field("id", profile.id);
    for (const auto& field : kClinicProfileFields)
        object.field(field.name, profile.fields.*field.member);
    object.field("updated_at", profile.updated_at);
}

// Takes only the table's fields; an id or updated_at in the input is not looked at.
ClinicProfileUpdate read_clinic_profile_update(const RecordReader& data) {
    ClinicProfileUpdate update;
    for (const auto& field : kClinicProfileFields)
        update.*field.member = data.optional_text(field.name);
    return update;
}

}  // namespace velmora
