#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::cloud {

using nlohmann::json;

// The seed files of the reference knowledge and the insurer directory, read once at start.
// A missing file gives an empty list; a file that is not a JSON array stops the start.
class ReferenceData {
  public:
    explicit ReferenceData(const std::filesystem::path& seed_dir);

    // `q` matches the Chinese name, pinyin, English name and (acupoints) code; exact matches
    // come first, then prefixes, then the rest, in file order. `lang` ("en" or "zh") ranks
    // matches in that language's name ahead of the others.
    json search_herbs(const std::string& q, const std::string& meridian) const;
    json search_formulas(const std::string& q) const;
    json search_acupoints(const std::string& q, const std::string& meridian,
                          const std::string& lang) const;
    const json& meridians() const { return meridians_; }
    // 404 when either formula is not found.
    json compare_formulas(const std::string& name_a, const std::string& name_b) const;
    // Passages scored by the share of the query's terms they hold, best first.
    json search_passages(const std::string& query, int limit) const;

    json insurers(const std::string& country) const;
    // One insurer with its plans; 404 when unknown.
    json insurer(const std::string& id) const;
    json plan(const std::string& id) const;  // 404 when unknown

    // Records by their Chinese name, when present.
    const json* herb_named(const std::string& name_cn) const;
    const json* formula_named(const std::string& name_cn) const;
    const json& herbs() const { return herbs_; }
    const json& formulas() const { return formulas_; }
    const json& acupoints() const { return acupoints_; }

  private:
    json herbs_, formulas_, acupoints_, meridians_, classics_, insurers_;
};

// The text of a composition entry's herb: an object's `herb`, or a plain text entry itself.
std::string composition_herb(const json& entry);

}  // namespace velmora::cloud
