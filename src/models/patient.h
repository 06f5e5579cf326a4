/*
 * Splits a patient into a name and a set of details that may each be absent, and lets the stored
 * patient, the creation and the update share that set. A table pairs each detail's member with its
 * name, so reading and writing can loop over the details in one fixed order. A patient and a
 * creation hold a plain name, an update an optional one.
 */
#pragma once

#include <array>
#include <optional>
#include <string>

#include "models/json_writer.h"

namespace velmora {

class RecordReader;

// The eighteen optional particulars of a patient, in column and JSON order.
struct PatientDetails {
    OptText first_name, last_name, dob, gender, constitution, allergies, notes, insurance_id,
        insurance_policy, insurance_group, insurance_plan_id, phone, email, address,
        medical_history, emergency_contact, insurance_card_front, insurance_card_back;
};

struct PatientDetailField {
    const char* name;  // JSON key and column name
    // Selects the field, not a value: the same row serves `patient.details` and a freshly read
    // set.
    OptText PatientDetails::*member;
};

// The row order is the order in which write_json puts the details, between the name and
// created_at. A detail without a row would be left out of both reading and writing, with no
// compile error.
inline constexpr std::array<PatientDetailField, 18> kPatientDetailFields{{
    {"first_name", &PatientDetails::first_name},
    {"last_name", &PatientDetails::last_name},
    {"dob", &PatientDetails::dob},
    {"gender", &PatientDetails::gender},
    {"constitution", &PatientDetails::constitution},
    {"allergies", &PatientDetails::allergies},
    {"notes", &PatientDetails::notes},
    {"insurance_id", &PatientDetails::insurance_id},
    {"insurance_policy", &PatientDetails::insurance_policy},
    {"insurance_group", &PatientDetails::insurance_group},
    {"insurance_plan_id", &PatientDetails::insurance_plan_id},
    {"phone", &PatientDetails::phone},
    {"email", &PatientDetails::email},
    {"address", &PatientDetails::address},
    {"medical_history", &PatientDetails::medical_history},
    {"emergency_contact", &PatientDetails::emergency_contact},
    {"insurance_card_front", &PatientDetails::insurance_card_front},
    {"insurance_card_back", &PatientDetails::insurance_card_back},
}};

struct Patient {
    std::string id;
    std::string name;
    PatientDetails details;
    std::string created_at;
};

// Has no id or created_at, so both must come from elsewhere before a Patient is complete.
struct PatientCreate {
    std::string name;
    PatientDetails details;
};

// Every field optional: absent (or null) keeps the stored value.
struct PatientUpdate {
    OptText name;
    PatientDetails details;
};

void write_json(std::string& out, const Patient& patient);
PatientCreate read_patient_create(const RecordReader& data);
PatientUpdate read_patient_update(const RecordReader& data);

}  // namespace velmora
