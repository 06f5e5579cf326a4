/*
 * Writes and reads patients by looping over kPatientDetailFields, so no detail field is named
 * here. Creating and updating share read_details and differ in the name, which is read with text()
 * for the first and optional_text() for the second.
 */
#include "models/patient.h"

#include "models/record_reader.h"

namespace velmora {
namespace {

PatientDetails read_details(const RecordReader& data) {
    PatientDetails details;
    for (const auto& field : kPatientDetailFields)
        details.*field.member = data.optional_text(field.name);
    return details;
}

}  // namespace

void write_json(std::string& out, const Patient& patient) {
    // A named local, because the closing brace must wait until the loop and created_at are
    // written.
    JsonObject object(out);
    object.field("id", patient.id).field("name", patient.name);
    for (const auto& field : kPatientDetailFields)
        object.field(field.name, patient.details.*field.member);
    object.field("created_at", patient.created_at);
}

PatientCreate read_patient_create(const RecordReader& data) {
    return {data.text("name"), read_details(data)};
}

PatientUpdate read_patient_update(const RecordReader& data) {
    return {data.optional_text("name"), read_details(data)};
}

}  // namespace velmora
