#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "reference_data.h"

namespace velmora::cloud {

using nlohmann::json;

// A rule-based differentiation: each pattern of the rule file scores the intake by its
// keywords, tongue signs, pulse qualities and tongue zone; the best ones become the ranked
// patterns, and the primary one brings its formula, points, advice and citations. Safety rules
// then check the suggested herbs and points against pregnancy, allergies and the history.
class DiagnosisEngine {
  public:
    // The rule file is patterns.json; formulas and herbs of the reference refine compositions.
    DiagnosisEngine(const std::filesystem::path& rules_file, const ReferenceData& reference);

    // The diagnosis for a request; 422 when the request's fields have the wrong shape.
    json diagnose(const json& request) const;
    const json& rules() const { return rules_; }

  private:
    json herbal_entry(const json& formula) const;
    json safety_warnings(const json& request, const json& herbal, const json& left_out_points,
                         const std::string& history) const;

    json rules_;
    const ReferenceData& reference_;
};

}  // namespace velmora::cloud
