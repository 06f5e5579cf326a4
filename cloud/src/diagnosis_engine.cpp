/*
 * Turns a patient intake into a diagnosis by scoring it against the patterns of a JSON rule file.
 * The constructor loads the rules, and the later steps only read them. diagnose() first checks and
 * folds the request, then ranks the patterns and keeps up to three, and builds formulas, points,
 * citations and billing codes from those. Herb compositions come from the reference data where it
 * knows the formula. The safety warnings are worked out from the finished formulas, so they cover
 * the herbs actually returned.
 */
#include "diagnosis_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>

#include "http_support.h"
#include "text_match.h"

namespace velmora::cloud {
namespace {

// A missing key, or a value that is not an array, gives an empty list, and items that are not text
// are skipped. Optional rule lists can therefore be left out of the rule file.
std::vector<std::string> texts_of(const json& object, const char* key) {
    std::vector<std::string> out;
    auto it = object.find(key);
    if (it != object.end() && it->is_array())
        for (const auto& item : *it)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Only the first placeholder is replaced; 7 is the length of "{herbs}". A message without one
// comes back unchanged.
std::string fill(std::string message, const std::string& herbs) {
    if (size_t at = message.find("{herbs}"); at != std::string::npos) message.replace(at, 7, herbs);
    return message;
}

// The herb list is written even when empty, so warnings share the same four keys.
json warning(const std::string& severity, const std::string& message, const std::string& message_en,
             const std::vector<std::string>& herbs) {
    return {{"severity", severity},
            {"message", message},
            {"message_en", message_en},
            {"herbs_involved", herbs}};
}

// The intake as the rules read it, checked for shape on the way.
struct Intake {
    std::string text;            // folded complaint, symptoms, duration and history
    std::string complaint_text;  // folded complaint and symptoms only
    std::string history;         // folded history with the complaint and symptoms
    // Compared with the rule lists by exact equality and without folding, unlike the free text
    // above.
    std::string color, coating, shape, moisture;
    std::vector<std::string> zones;
    // Qualities as given, plus one that read_intake may derive from a counted rate.
    std::vector<std::string> pulse;
};

// Absent and null both become an empty object, so the reads that follow simply find no fields. Any
// other type is rejected.
json object_member(const json& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || it->is_null()) return json::object();
    if (!it->is_object()) invalid(std::string("Field '") + key + "' must be an object");
    return *it;
}

// Also checks fields that Intake does not carry, because safety_warnings reads allergies and age
// straight from the request later on.
Intake read_intake(const json& request) {
    Intake intake;
    std::string complaint = required_text(request, "chief_complaint");
    std::string symptoms;
    for (const auto& item : optional_array(request, "symptoms")) {
        if (!item.is_string()) invalid("Field 'symptoms' must be a list of text");
        symptoms += " " + item.get<std::string>();
    }
    std::string history = optional_text(request, "patient_history");
    intake.complaint_text = fold(complaint + " " + symptoms);
    intake.text =
        fold(complaint + " " + symptoms + " " + optional_text(request, "duration") + " " + history);
    // The complaint is added so that a caution keyword counts when the patient mentions the
    // condition there and not under history. Duration stays out.
    intake.history = fold(history) + intake.complaint_text;

    json tongue = object_member(request, "tongue");
    intake.color = optional_text(tongue, "color");
    intake.coating = optional_text(tongue, "coating");
    intake.shape = optional_text(tongue, "shape");
    intake.moisture = optional_text(tongue, "moisture");
    intake.zones = split_list(optional_text(tongue, "abnormal_zones"));

    json pulse = object_member(request, "pulse");
    intake.pulse = split_list(optional_text(pulse, "quality"));
    // A counted rate stands for the rapid or slow quality when none was chosen.
    std::string rate = optional_text(pulse, "rate");
    // Skips to the first digit, since std::stoi throws on text that does not start with a number;
    // it then stops at the first character after the digits. "about 96 bpm" reads as 96 and adds
    // the rapid quality. Rates from 60 to 90 add nothing. The cast keeps std::isdigit defined for
    // bytes of non-ASCII text.
    if (auto digit =
            std::find_if(rate.begin(), rate.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        digit != rate.end()) {
        int bpm = std::stoi(std::string(digit, rate.end()));
        if (bpm > 90 && !contains(intake.pulse, "数")) intake.pulse.push_back("数");
        if (bpm < 60 && !contains(intake.pulse, "迟")) intake.pulse.push_back("迟");
    }

    // safety_warnings calls get<std::string>() on each allergy without checking again, and relies
    // on this.
    for (const auto& item : optional_array(request, "allergies"))
        if (!item.is_string()) invalid("Field 'allergies' must be a list of text");
    if (auto it = request.find("is_pregnant");
        it != request.end() && !it->is_boolean() && !it->is_null())
        invalid("Field 'is_pregnant' must be true or false");
    if (auto it = request.find("age"); it != request.end() && !it->is_number() && !it->is_null())
        invalid("Field 'age' must be a number");
    // Read for its check alone: the value is dropped, and neither scoring nor warnings use gender.
    optional_text(request, "gender");
    return intake;
}

// Adds fixed weights for each match; nothing is subtracted for a mismatch. Two keywords, the
// tongue colour and one pulse quality give 2 + 2 + 1.5 + 1.5 = 7.
double score(const json& pattern, const Intake& intake) {
    double s = 0;
    // A keyword counts once however often it occurs. Both sides are folded so that they compare in
    // the same form.
    for (const auto& keyword : texts_of(pattern, "keywords"))
        if (intake.text.find(fold(keyword)) != std::string::npos) s += 2;
    // A pattern without tongue data gets an empty object here and so scores nothing on the four
    // tongue checks.
    json tongue = pattern.value("tongue", json::object());
    if (contains(texts_of(tongue, "color"), intake.color)) s += 1.5;
    if (contains(texts_of(tongue, "coating"), intake.coating)) s += 1.5;
    if (contains(texts_of(tongue, "shape"), intake.shape)) s += 1;
    if (contains(texts_of(tongue, "moisture"), intake.moisture)) s += 0.5;
    for (const auto& quality : texts_of(pattern, "pulse"))
        if (contains(intake.pulse, quality)) s += 1.5;
    if (std::string zone = text_of(pattern, "zone"); !zone.empty() && contains(intake.zones, zone))
        s += 0.5;
    return s;
}

// Maps an open-ended score onto a curve that starts at 0.3 and levels off towards 0.95, rounded to
// two decimals. A score of 6 gives 0.3 + 0.65 * 6 / 10 = 0.69, and 12 gives 0.79.
double confidence(double s) {
    return std::round((0.3 + 0.65 * s / (s + 4)) * 100) / 100;
}

}  // namespace

DiagnosisEngine::DiagnosisEngine(const std::filesystem::path& rules_file,
                                 const ReferenceData& reference)
    : reference_(reference) {
    std::ifstream in(rules_file);
    if (!in) throw std::runtime_error("cannot read the diagnosis rules " + rules_file.string());
    // With exceptions turned off, malformed JSON yields a discarded value, which the is_object()
    // test below then rejects.
    rules_ = json::parse(in, nullptr, false);
    // diagnose() takes the front of the pattern list without checking, so an empty list has to be
    // refused here.
    if (!rules_.is_object() || !rules_.contains("patterns") || rules_["patterns"].empty())
        throw std::runtime_error(rules_file.string() + " holds no diagnosis patterns");
}

json DiagnosisEngine::herbal_entry(const json& formula) const {
    json entry = formula;
    // The reference's composition of the same formula wins; the rule file's English herb
    // names fill in where the herb records have none.
    const json* known = reference_.formula_named(text_of(formula, "formula_name_cn"));
    // Without a usable composition in the reference, the rule file's formula is returned as it
    // stands.
    if (!known || !known->contains("composition") || !(*known)["composition"].is_array() ||
        (*known)["composition"].empty())
        return entry;
    json composition = json::array();
    for (const auto& item : (*known)["composition"]) {
        std::string herb = composition_herb(item);
        if (herb.empty()) continue;
        // Reference items may be objects or another form that composition_herb understands; only
        // objects can supply a dosage.
        json row = {{"herb", herb}, {"dosage", item.is_object() ? text_of(item, "dosage") : ""}};
        std::string herb_en;
        if (const json* record = reference_.herb_named(herb)) herb_en = text_of(*record, "name_en");
        // The loop stops changing the name once one is found, so the herb record comes first and
        // then the first matching row of the rule file.
        for (const auto& own : formula["composition"])
            if (herb_en.empty() && text_of(own, "herb") == herb) herb_en = text_of(own, "herb_en");
        // The key is left out, not written empty, when neither source has an English name.
        if (!herb_en.empty()) row["herb_en"] = herb_en;
        composition.push_back(row);
    }
    entry["composition"] = composition;
    return entry;
}

json DiagnosisEngine::safety_warnings(const json& request, const json& herbal,
                                      const json& left_out_points,
                                      const std::string& history) const {
    // Each herb is kept once, in order of first appearance, even when both formulas use it. That
    // order carries through to the herb lists in the messages.
    std::vector<std::pair<std::string, std::string>> herbs;  // Chinese and English names
    for (const auto& formula : herbal)
        for (const auto& item : formula["composition"]) {
            std::string herb = text_of(item, "herb");
            bool seen = std::any_of(herbs.begin(), herbs.end(),
                                    [&](const auto& h) { return h.first == herb; });
            if (!seen) herbs.emplace_back(herb, text_of(item, "herb_en"));
        }
    // Picks the prescribed herbs out of a rule list, in prescription order and not in the list's
    // order.
    auto present = [&](const std::vector<std::string>& names) {
        std::vector<std::string> found;
        for (const auto& [herb, herb_en] : herbs)
            if (contains(names, herb)) found.push_back(herb);
        return found;
    };

    json warnings = json::array();
    if (request.value("is_pregnant", false)) {
        const json& cautions = rules_["pregnancy_cautions"];
        auto high = present(texts_of(cautions, "high"));
        std::vector<std::string> moderate;
        for (const auto& [herb, herb_en] : herbs) {
            // A herb already under the high warning is not repeated under the moderate one.
            if (contains(high, herb)) continue;
            const json* record = reference_.herb_named(herb);
            // Besides the rule list, a herb counts as moderate when its own record mentions
            // pregnancy. The stem "pregnan" covers both "pregnant" and "pregnancy".
            std::string note = record ? fold(text_of(*record, "contraindications")) : "";
            if (contains(texts_of(cautions, "moderate"), herb) ||
                note.find("孕") != std::string::npos || note.find("pregnan") != std::string::npos)
                moderate.push_back(herb);
        }
        if (!high.empty())
            warnings.push_back(
                warning("high", "孕期禁用或须慎用：" + join(high, "、") + "。请调整处方。",
                        "Contraindicated or to be used with great caution in pregnancy: " +
                            join(high, ", ") + ". Adjust the formula.",
                        high));
        if (!moderate.empty())
            warnings.push_back(
                warning("moderate", "孕期慎用：" + join(moderate, "、") + "。",
                        "Use with caution in pregnancy: " + join(moderate, ", ") + ".", moderate));
        if (!left_out_points.empty()) {
            // The conversion needs an array of strings, which holds because diagnose() pushes only
            // point codes.
            std::vector<std::string> codes = left_out_points.get<std::vector<std::string>>();
            warnings.push_back(warning(
                "high", "孕期禁针穴位已从方案中去除：" + join(codes, "、") + "。",
                "Points contraindicated in pregnancy were left out: " + join(codes, ", ") + ".",
                {}));
        }
    }

    for (const auto& allergy : optional_array(request, "allergies")) {
        std::string raw = allergy.get<std::string>();
        std::string folded = fold(raw);
        // An empty string is found inside every other string, so a blank allergy would otherwise
        // match all the herbs.
        if (folded.empty()) continue;
        std::vector<std::string> involved;
        for (const auto& [herb, herb_en] : herbs) {
            const json* record = reference_.herb_named(herb);
            std::string pinyin = record ? fold(text_of(*record, "pinyin")) : "";
            // Chinese names match in either direction, so a herb named within a longer phrase is
            // found, and so is part of a herb name. English names match when they contain the
            // allergy text. Pinyin must be equal, so a mere fragment of it does not count.
            bool named = folded.find(fold(herb)) != std::string::npos ||
                         fold(herb).find(folded) != std::string::npos ||
                         (!herb_en.empty() && fold(herb_en).find(folded) != std::string::npos) ||
                         (!pinyin.empty() && pinyin == folded);
            if (named && !contains(involved, herb)) involved.push_back(herb);
        }
        // Groups catch allergies stated as a class of substance. Their herbs join those matched by
        // name, without duplicates, so each allergy gives at most one warning.
        for (const auto& group : rules_["allergen_groups"]) {
            bool hit = false;
            for (const auto& keyword : texts_of(group, "keywords"))
                hit = hit || folded.find(fold(keyword)) != std::string::npos;
            if (!hit) continue;
            for (const auto& herb : present(texts_of(group, "herbs")))
                if (!contains(involved, herb)) involved.push_back(herb);
        }
        if (!involved.empty())
            warnings.push_back(warning(
                "high", "过敏冲突：患者对“" + raw + "”过敏，处方含" + join(involved, "、") + "。",
                "Allergy conflict: the patient reports an allergy to \"" + raw +
                    "\" and the formula contains " + join(involved, ", ") + ".",
                involved));
    }

    // A rule warns only when a keyword appears in the history or complaint and one of its herbs is
    // prescribed.
    for (const auto& rule : rules_["history_cautions"]) {
        bool hit = false;
        for (const auto& keyword : texts_of(rule, "keywords"))
            hit = hit || history.find(fold(keyword)) != std::string::npos;
        auto involved = present(texts_of(rule, "herbs"));
        if (hit && !involved.empty())
            warnings.push_back(warning(
                text_of(rule, "severity"), fill(text_of(rule, "message"), join(involved, "、")),
                fill(text_of(rule, "message_en"), join(involved, ", ")), involved));
    }

    if (auto age = request.find("age"); age != request.end() && age->is_number()) {
        double years = age->get<double>();
        // 75 itself counts as elderly and 12 itself is no longer a child, so ages from 12 up to
        // just under 75 give no warning.
        if (years >= 75)
            warnings.push_back(warning("moderate", "高龄患者，药量宜酌减，针刺宜轻。",
                                       "Elderly patient: reduce herb doses and needle gently.",
                                       {}));
        else if (years < 12)
            warnings.push_back(warning("moderate", "儿童用药须按年龄与体重减量。",
                                       "Child: scale herb doses to age and body weight.", {}));
    }
    return warnings;
}

json DiagnosisEngine::diagnose(const json& request) const {
    Intake intake = read_intake(request);

    const json& patterns = rules_["patterns"];
    // The pointers refer to elements of rules_, which stays unchanged during this const method.
    std::vector<std::pair<double, const json*>> scored;
    for (const auto& pattern : patterns) scored.emplace_back(score(pattern, intake), &pattern);
    // Stable, so patterns with equal scores keep the rule file's order and the same intake gives
    // the same result.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::pair<double, const json*>> chosen;
    // The best score sets the cut-off for the others: with scores 10, 5 and 3.5 the limit is 4, so
    // the first two stay. Zero scores never qualify, even when the top is zero too.
    double top = scored.front().first;
    for (const auto& entry : scored)
        if (entry.first > 0 && entry.first >= top * 0.4 && chosen.size() < 3)
            chosen.push_back(entry);
    if (chosen.empty()) {
        // Nothing in the intake points anywhere: fall back to the rule file's default, with
        // the confidence that says so.
        std::string fallback = text_of(rules_, "default_pattern");
        // The first pattern serves when no id equals the default. Its score of 0 comes out as a
        // confidence of 0.3.
        const json* pattern = &patterns.front();
        for (const auto& candidate : patterns)
            if (text_of(candidate, "id") == fallback) pattern = &candidate;
        chosen.emplace_back(0.0, pattern);
    }

    json result;
    json findings = json::array();
    json herbal = json::array();
    json citations = json::array();
    for (size_t i = 0; i < chosen.size(); ++i) {
        const json& pattern = *chosen[i].second;
        findings.push_back({{"pattern_name_cn", pattern["pattern_name_cn"]},
                            {"pattern_name_en", pattern["pattern_name_en"]},
                            {"explanation", pattern["explanation"]},
                            {"explanation_en", pattern["explanation_en"]},
                            {"framework", pattern["framework"]},
                            {"confidence", confidence(chosen[i].first)}});
        // Only the two best patterns bring a formula; a third still adds its finding, citations
        // and points.
        if (i < 2) herbal.push_back(herbal_entry(pattern["formula"]));
        for (const auto& citation : pattern["citations"])
            if (std::find(citations.begin(), citations.end(), citation) == citations.end())
                citations.push_back(citation);
    }

    // The primary pattern's points, then two of each further pattern's not yet chosen.
    bool pregnant = request.value("is_pregnant", false);
    std::set<std::string> avoid;
    if (pregnant)
        for (const auto& code : texts_of(rules_, "pregnancy_avoid_points")) avoid.insert(code);
    json points = json::array();
    json left_out = json::array();
    std::set<std::string> codes;
    for (size_t i = 0; i < chosen.size(); ++i) {
        size_t taken = 0;
        for (const auto& point : (*chosen[i].second)["points"]) {
            if (i > 0 && taken == 2) break;
            std::string code = text_of(point, "point_code");
            // Recording the code before the pregnancy check keeps a withheld point from being
            // listed twice. It also counts towards the two of a further pattern, so no other point
            // replaces it.
            if (!codes.insert(code).second) continue;
            ++taken;
            if (avoid.count(code))
                left_out.push_back(code);
            else
                points.push_back(point);
        }
    }

    const json& primary = *chosen.front().second;
    json icd10 = json::array();
    // Each rule gives at most one code, for its first matching keyword, and rules earlier in the
    // file win when the limit of four is reached. Only complaint and symptoms are searched, so
    // past history does not suggest a code.
    for (const auto& rule : rules_["icd10_rules"]) {
        if (icd10.size() == 4) break;
        for (const auto& keyword : texts_of(rule, "keywords")) {
            if (intake.complaint_text.find(fold(keyword)) == std::string::npos) continue;
            icd10.push_back(
                {{"code", rule["code"]},
                 {"description", rule["description"]},
                 {"rationale", "Complaint or symptoms mention \"" + keyword +
                                   "\"; TCM pattern: " + text_of(primary, "pattern_name_en")}});
            break;
        }
    }
    if (icd10.empty()) {
        // A copy, so the rationale can be added without touching the shared rules. The list
        // therefore always has at least one entry.
        json fallback = rules_["icd10_fallback"];
        fallback["rationale"] = "No symptom-specific code matched; document the presenting problem";
        icd10.push_back(fallback);
    }

    result["patterns"] = findings;
    result["herbal_treatment"] = herbal;
    result["acupuncture_treatment"] = points;
    // Needs the completed formulas and the list of withheld points, so it runs after both are
    // built.
    result["safety_warnings"] = safety_warnings(request, herbal, left_out, intake.history);
    result["dietary_advice"] = primary["dietary_advice"];
    result["dietary_advice_en"] = primary["dietary_advice_en"];
    result["citations"] = citations;
    result["insurance_codes"] = {{"icd10_suggestions", icd10},
                                 {"cpt_suggestions", rules_["cpt_suggestions"]}};
    return result;
}

}  // namespace velmora::cloud
