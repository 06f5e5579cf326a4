#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reference_data.h"

namespace velmora::cloud {

using nlohmann::json;

// Turns the four SOAP texts of a visit report into plain clinical English: Chinese terms are
// replaced from a glossary (the glossary file, the herb, formula and point names of the
// reference and the pattern and herb names of the diagnosis rules), punctuation is made
// Western, each line becomes a sentence, and a clinical report gains lines drawn from its
// diagnosis context.
class ReportRefiner {
  public:
    ReportRefiner(const std::filesystem::path& glossary_file, const ReferenceData& reference,
                  const json& diagnosis_rules);

    // 422 for a `report_type` other than "soap" or "clinical" or a missing `payload` object.
    json refine(const json& request) const;

    std::string translate(const std::string& text) const;

  private:
    void add_term(const std::string& chinese, const std::string& english);

    std::vector<std::pair<std::string, std::string>> terms_;  // longest Chinese term first
};

}  // namespace velmora::cloud
