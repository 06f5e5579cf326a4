#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/json_writer.h"

namespace velmora {

class RecordReader;

struct Visit {
    std::string id;
    std::string patient_id;
    std::string date;
    OptText time;
    OptInt duration_min;
    OptText chief_complaint, symptoms, tongue, pulse, diagnosis, treatment_plan, notes;
    OptInt pain_scale_pre, pain_scale_post;
    OptText treatment_start, treatment_end, icd10_codes, cpt_codes, insurer_id, insurance_plan_id,
        report_draft, report_draft_en;
    std::string created_at;
};

struct VisitCreate {
    std::string patient_id;
    std::string date;
    OptText time;
    OptInt duration_min;
    OptText chief_complaint, symptoms, tongue, pulse, notes;
    OptInt pain_scale_pre;
    OptText insurer_id, insurance_plan_id;
};

// Every field optional: absent (or null) keeps the stored value.
struct VisitBillingUpdate {
    OptInt pain_scale_pre, pain_scale_post;
    OptText treatment_start, treatment_end, icd10_codes, cpt_codes, insurer_id, insurance_plan_id,
        report_draft, report_draft_en;
};

void write_json(std::string& out, const Visit& visit);

// A stored diagnosis cut down to the names the visit list reads: the objects of its "patterns"
// and "herbal_treatment" lists, each with only its two name fields (null when absent). Text
// that is not a JSON object gives nothing, as the page reads such text as no diagnosis.
std::optional<std::string> diagnosis_names(std::string_view stored);
VisitCreate read_visit_create(const RecordReader& data);
VisitBillingUpdate read_visit_billing_update(const RecordReader& data);

}  // namespace velmora
