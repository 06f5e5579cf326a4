/*
 * Converts visits between their records and JSON, and cuts a stored diagnosis down to its names.
 * The readers pull fields from a RecordReader, whose ArgsError passes straight through to the
 * caller. diagnosis_names works on stored text instead, so it tolerates malformed content and
 * leaves out what it cannot use.
 */
#include "models/visit.h"

#include <nlohmann/json.hpp>

#include "models/record_reader.h"

namespace velmora {

// Keys are listed by hand, so a new Visit field reaches the JSON only once it is added here.
void write_json(std::string& out, const Visit& v) {
    JsonObject(out)
        .field("id", v.id)
        .field("patient_id", v.patient_id)
        .field("date", v.date)
        .field("time", v.time)
        .field("duration_min", v.duration_min)
        .field("chief_complaint", v.chief_complaint)
        .field("symptoms", v.symptoms)
        .field("tongue", v.tongue)
        .field("pulse", v.pulse)
        .field("diagnosis", v.diagnosis)
        .field("treatment_plan", v.treatment_plan)
        .field("notes", v.notes)
        .field("pain_scale_pre", v.pain_scale_pre)
        .field("pain_scale_post", v.pain_scale_post)
        .field("treatment_start", v.treatment_start)
        .field("treatment_end", v.treatment_end)
        .field("icd10_codes", v.icd10_codes)
        .field("cpt_codes", v.cpt_codes)
        .field("insurer_id", v.insurer_id)
        .field("insurance_plan_id", v.insurance_plan_id)
        .field("report_draft", v.report_draft)
        .field("report_draft_en", v.report_draft_en)
        .field("created_at", v.created_at);
}

// Designated initializers must keep the declaration order of VisitCreate. They are also evaluated
// in that order, so when patient_id and date are both missing the error names patient_id.
VisitCreate read_visit_create(const RecordReader& d) {
    return {
        .patient_id = d.text("patient_id"),
        .date = d.text("date"),
        .time = d.optional_text("time"),
        .duration_min = d.optional_int32("duration_min"),
        .chief_complaint = d.optional_text("chief_complaint"),
        .symptoms = d.optional_text("symptoms"),
        .tongue = d.optional_text("tongue"),
        .pulse = d.optional_text("pulse"),
        .notes = d.optional_text("notes"),
        .pain_scale_pre = d.optional_int32("pain_scale_pre"),
        .insurer_id = d.optional_text("insurer_id"),
        .insurance_plan_id = d.optional_text("insurance_plan_id"),
    };
}

// An explicit null reads the same as an absent key, so a caller cannot use null to clear a value.
// A present field of the wrong type still throws.
VisitBillingUpdate read_visit_billing_update(const RecordReader& d) {
    return {
        .pain_scale_pre = d.optional_int32("pain_scale_pre"),
        .pain_scale_post = d.optional_int32("pain_scale_post"),
        .treatment_start = d.optional_text("treatment_start"),
        .treatment_end = d.optional_text("treatment_end"),
        .icd10_codes = d.optional_text("icd10_codes"),
        .cpt_codes = d.optional_text("cpt_codes"),
        .insurer_id = d.optional_text("insurer_id"),
        .insurance_plan_id = d.optional_text("insurance_plan_id"),
        .report_draft = d.optional_text("report_draft"),
        .report_draft_en = d.optional_text("report_draft_en"),
    };
}

std::optional<std::string> diagnosis_names(std::string_view stored) {
    using json = nlohmann::ordered_json;
    // The last argument turns parse exceptions off: bad text gives a discarded value, which fails
    // the object test below just as an array or a number does.
    const json diagnosis = json::parse(stored, nullptr, false);
    if (!diagnosis.is_object()) return std::nullopt;
    // For example, a list holding {"pattern_name_cn": "A", "x": 1} and 5 becomes one entry, with
    // "A" for the first name and null for the second.
    const auto names = [&](const char* list, const char* first, const char* second) {
        json kept = json::array();
        const auto found = diagnosis.find(list);
        // A missing list gives an empty array, so both keys are present in the result.
        if (found == diagnosis.end() || !found->is_array()) return kept;
        for (const auto& item : *found) {
            if (!item.is_object()) continue;
            json entry = json::object();
            for (const char* key : {first, second}) {
                const auto value = item.find(key);
                // A value that is present is copied whatever its type; only an absent key is
                // filled with null.
                entry[key] = value == item.end() ? json(nullptr) : *value;
            }
            kept.push_back(std::move(entry));
        }
        return kept;
    };
    // The library builds an object here, not an array, because each inner list is a pair that
    // starts with a string.
    const json summary = {
        {"patterns", names("patterns", "pattern_name_cn", "pattern_name_en")},
        {"herbal_treatment", names("herbal_treatment", "formula_name_cn", "formula_name_en")}};
    // Compact output with non-ASCII characters left unescaped. The replace handler substitutes
    // invalid UTF-8, where the default one would throw.
    return summary.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace velmora
