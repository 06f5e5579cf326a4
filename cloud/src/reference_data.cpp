/*
 * Loads the seed files into memory and answers searches, comparisons and lookups over them. The
 * name searches share one path: search filters the records, match_rank grades each by its best
 * field, and a stable sort keeps file order among equals. Classical passages are scored by term
 * coverage instead. Most answers are copies, so additions such as a relevance score or a plan's
 * insurer leave the loaded data as it was, while herb_named and formula_named point straight into
 * it.
 */
#include "reference_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "http_support.h"
#include "text_match.h"

namespace velmora::cloud {
namespace {

json load_array(const std::filesystem::path& file) {
    std::ifstream in(file);
    // A missing file is tolerated with a note, but one that exists with unusable content stops the
    // construction of ReferenceData.
    if (!in) {
        std::cerr << "velmora-cloud: no " << file.string() << "; serving an empty list\n";
        return json::array();
    }
    json data = json::parse(in, nullptr, false);
    // Covers bad syntax as well as a wrong top-level type, since a discarded parse result isn't an
    // array either.
    if (!data.is_array())
        throw std::runtime_error(file.string() + " does not hold a JSON array of records");
    return data;
}

// The language a name field is in, or the one a caller prefers; `any` exempts a field, or a whole
// search, from the ranking penalty.
enum class Lang { any, zh, en };

struct NameField {
    const char* key;
    Lang lang;
};

// The rank of the record's best match, lower is better; nullopt when it does not match.
std::optional<int> match_rank(const json& record, const std::string& folded_q,
                              std::initializer_list<NameField> fields, Lang preferred) {
    std::optional<int> best;
    for (const auto& field : fields) {
        std::string value = fold(text_of(record, field.key));
        size_t at = value.find(folded_q);
        if (value.empty() || at == std::string::npos) continue;
        // 0 is the whole name, 1 its beginning, 2 somewhere inside.
        int rank = value.size() == folded_q.size() ? 0 : at == 0 ? 1 : 2;
        // Adding 3 puts every match in the other language (3 to 5) behind every one in the
        // preferred language or a neutral field (0 to 2). With English preferred, an exact Chinese
        // name ranks 3, after an English name that merely contains the query at 2.
        if (preferred != Lang::any && field.lang != Lang::any && field.lang != preferred) rank += 3;
        if (!best || rank < *best) best = rank;
    }
    return best;
}

json search(const json& records, const std::string& q, std::initializer_list<NameField> fields,
            Lang preferred, const std::function<bool(const json&)>& keep) {
    std::string folded_q = fold(q);
    // Holds pointers to avoid copying records while sorting; `records` must stay unchanged until
    // the copies are made below.
    std::vector<std::pair<int, const json*>> hits;
    for (const auto& record : records) {
        if (!keep(record)) continue;
        // An empty query accepts every kept record at rank 0, so the result is the filtered list
        // in file order.
        auto rank = folded_q.empty() ? std::optional<int>(0)
                                     : match_rank(record, folded_q, fields, preferred);
        if (rank) hits.emplace_back(*rank, &record);
    }
    // Stability matters: plain std::sort could shuffle records of equal rank.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    json out = json::array();
    for (const auto& hit : hits) out.push_back(*hit.second);
    return out;
}

// Whether a channel text ("脾、肺", "足阳明胃经", "Stomach Meridian") names the chosen
// meridian. Herbs list organs while the meridian list has full channel names, so a full
// Chinese name also matches by its organ (the characters before 经) and an English one
// without its "Meridian"/"Channel" word.
bool names_meridian(const std::string& channels, const std::string& meridian) {
    std::string folded = fold(channels);
    std::string key = fold(meridian);
    if (folded.find(key) != std::string::npos) return true;
    static const std::string jing = "经";
    // Sizes are in bytes, and 经 takes three in UTF-8, like the other common Chinese characters.
    // For 足阳明胃经, 15 bytes long, the slice starts at 9 and takes 胃, which is then found in an
    // herb's "脾、胃".
    if (key.size() > jing.size() && key.ends_with(jing)) {
        // The character before 经 tells the channels apart (包 for 心包, 焦 for 三焦).
        std::string organ = key.substr(key.size() - 2 * jing.size(), jing.size());
        return folded.find(organ) != std::string::npos;
    }
    for (const char* word : {"meridian", "channel"}) {
        // The test at > 0 skips a bare "Meridian": its empty prefix would be found in every text.
        if (size_t at = key.find(word); at != std::string::npos && at > 0)
            return folded.find(key.substr(0, at)) != std::string::npos;
    }
    return false;
}

// Compares exactly, without folding, and the first record wins among duplicates. The pointer
// refers into `records`.
const json* find_by(const json& records, const char* key, const std::string& value) {
    for (const auto& record : records)
        if (text_of(record, key) == value) return &record;
    return nullptr;
}

std::vector<std::string> herb_names(const json& formula) {
    std::vector<std::string> names;
    auto it = formula.find("composition");
    if (it == formula.end() || !it->is_array()) return names;
    // Composition entries that name no herb are skipped, so they can't show up as a blank shared
    // or differing herb.
    for (const auto& entry : *it)
        if (std::string herb = composition_herb(entry); !herb.empty()) names.push_back(herb);
    return names;
}

// Accepts both ways a record may hold a list: one text, which split_list divides, or an array, of
// which only the text items are kept.
std::vector<std::string> text_list(const json& record, const char* key) {
    std::vector<std::string> out;
    auto it = record.find(key);
    if (it == record.end()) return out;
    if (it->is_string()) return split_list(it->get<std::string>());
    if (it->is_array())
        for (const auto& item : *it)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Keeps the order and repeats of `a`. compare_formulas also gets intersections from it, by taking
// away what is not shared.
std::vector<std::string> minus(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
    std::vector<std::string> out;
    for (const auto& item : a)
        if (std::find(b.begin(), b.end(), item) == b.end()) out.push_back(item);
    return out;
}

// The insurer's plans, each naming its insurer even where the seed file leaves that out.
json plans_of(const json& insurer) {
    json plans = json::array();
    auto it = insurer.find("plans");
    if (it == insurer.end() || !it->is_array()) return plans;
    // Taken by value, so filling in the insurer changes a copy and not the loaded record.
    for (json plan : *it) {
        if (text_of(plan, "insurer_id").empty()) plan["insurer_id"] = text_of(insurer, "id");
        if (text_of(plan, "insurer_name").empty()) plan["insurer_name"] = text_of(insurer, "name");
        plans.push_back(plan);
    }
    return plans;
}

}  // namespace

// An entry may be a plain name or an object with "herb"; anything else gives empty text.
std::string composition_herb(const json& entry) {
    if (entry.is_string()) return entry.get<std::string>();
    return entry.is_object() ? text_of(entry, "herb") : std::string();
}

ReferenceData::ReferenceData(const std::filesystem::path& seed_dir)
    : herbs_(load_array(seed_dir / "herbs.json")),
      formulas_(load_array(seed_dir / "formulas.json")),
      acupoints_(load_array(seed_dir / "acupoints.json")),
      classics_(load_array(seed_dir / "classics.json")),
      insurers_(load_array(seed_dir / "insurers.json")) {
    // Meridians may come as plain names or as records carrying a name.
    meridians_ = json::array();
    // Both forms are reduced to plain names. A record's name_cn is preferred over its name, and a
    // record with neither is dropped.
    for (const auto& entry : load_array(seed_dir / "meridians.json")) {
        if (entry.is_string())
            meridians_.push_back(entry);
        else if (std::string name = text_of(entry, "name_cn").empty() ? text_of(entry, "name")
                                                                      : text_of(entry, "name_cn");
                 !name.empty())
            meridians_.push_back(name);
    }
}

// The query and the meridian narrow the result together; an empty meridian lets all herbs through
// to the name match.
json ReferenceData::search_herbs(const std::string& q, const std::string& meridian) const {
    return search(herbs_, q, {{"name_cn", Lang::zh}, {"pinyin", Lang::any}, {"name_en", Lang::en}},
                  Lang::any, [&](const json& herb) {
                      return meridian.empty() ||
                             names_meridian(text_of(herb, "meridians"), meridian);
                  });
}

json ReferenceData::search_formulas(const std::string& q) const {
    return search(formulas_, q,
                  {{"name_cn", Lang::zh}, {"pinyin", Lang::any}, {"name_en", Lang::en}}, Lang::any,
                  [](const json&) { return true; });
}

json ReferenceData::search_acupoints(const std::string& q, const std::string& meridian,
                                     const std::string& lang) const {
    // Any other `lang` value, empty included, means no preference, so both languages rank alike.
    Lang preferred = lang == "en" ? Lang::en : lang == "zh" ? Lang::zh : Lang::any;
    return search(
        acupoints_, q,
        {{"name_cn", Lang::zh}, {"pinyin", Lang::any}, {"name_en", Lang::en}, {"code", Lang::any}},
        preferred, [&](const json& point) {
            // Both names of the point's meridian go into one text, so the choice can be made in
            // either language; the comma keeps a match from running across the two.
            return meridian.empty() ||
                   names_meridian(text_of(point, "meridian") + "," + text_of(point, "meridian_en"),
                                  meridian);
        });
}

json ReferenceData::compare_formulas(const std::string& name_a, const std::string& name_b) const {
    auto lookup = [&](const std::string& name) {
        // The best-ranked hit is taken, so a full name beats a longer one that contains it, and a
        // part of a name still finds a formula. No hit at all is a 404 naming the side that
        // failed.
        json hits = search_formulas(name);
        if (hits.empty()) throw HttpError(404, "Formula not found: " + name);
        return hits.front();
    };
    json a = lookup(name_a);
    json b = lookup(name_b);
    std::string label_a = text_of(a, "name_cn"), label_b = text_of(b, "name_cn");
    auto herbs_a = herb_names(a), herbs_b = herb_names(b);
    // With A holding 桂枝 and 芍药 and B holding 桂枝 and 麻黄, only_a is 芍药, only_b is 麻黄, and shared,
    // being A without only_a, is 桂枝.
    auto only_a = minus(herbs_a, herbs_b), only_b = minus(herbs_b, herbs_a);
    auto shared = minus(herbs_a, only_a);
    auto actions_a = text_list(a, "actions"), actions_b = text_list(b, "actions");
    // The same intersection in one step: A's actions without those B lacks, in A's order.
    auto shared_actions = minus(actions_a, minus(actions_a, actions_b));

    // Symptoms are the preferred source; the indications field stands in when a formula lists
    // none.
    auto indications = [](const json& f) {
        auto symptoms = text_list(f, "symptoms");
        return symptoms.empty() ? text_list(f, "indications") : symptoms;
    };
    // Falls back the other way round from the lambda above: the pattern first, then the
    // indications text.
    auto when_to_use = [](const json& f) {
        std::string pattern = text_of(f, "pattern");
        return pattern.empty() ? text_of(f, "indications") : pattern;
    };

    json similarities = json::array();
    if (!shared.empty()) similarities.push_back("Shared herbs: " + join(shared, "、"));
    if (!shared_actions.empty())
        similarities.push_back("Shared actions: " + join(shared_actions, "、"));
    if (std::string book = text_of(a, "source_book");
        !book.empty() && book == text_of(b, "source_book"))
        similarities.push_back("Both from 《" + book + "》");

    json differences = json::array();
    if (!only_a.empty()) differences.push_back("Only in " + label_a + ": " + join(only_a, "、"));
    if (!only_b.empty()) differences.push_back("Only in " + label_b + ": " + join(only_b, "、"));
    std::string pattern_a = text_of(a, "pattern"), pattern_b = text_of(b, "pattern");
    // Two formulas without a pattern compare equal and add nothing; if just one lacks it, a dash
    // takes its place.
    if (pattern_a != pattern_b)
        differences.push_back(label_a + " treats " + (pattern_a.empty() ? "—" : pattern_a) + "; " +
                              label_b + " treats " + (pattern_b.empty() ? "—" : pattern_b));

    // Picks the most telling difference available: patterns when both are known and differ,
    // otherwise the herbs each side adds, and only with no herb difference the statement that the
    // compositions are the same.
    std::string key;
    if (!pattern_a.empty() && !pattern_b.empty() && pattern_a != pattern_b)
        key = label_a + ": " + pattern_a + " / " + label_b + ": " + pattern_b;
    else if (!only_a.empty() || !only_b.empty())
        key = label_a + (only_a.empty() ? " adds nothing" : " adds " + join(only_a, "、")) + "; " +
              label_b + (only_b.empty() ? " adds nothing" : " adds " + join(only_b, "、"));
    else
        key = label_a + " and " + label_b + " share the same composition";

    return {{"formula_a", a},
            {"formula_b", b},
            {"key_differentiator", key},
            {"indications_a", indications(a)},
            {"indications_b", indications(b)},
            {"when_to_use_a", when_to_use(a)},
            {"when_to_use_b", when_to_use(b)},
            {"ingredient_overlap", shared},
            {"similarities", similarities},
            {"differences", differences}};
}

json ReferenceData::search_passages(const std::string& query, int limit) const {
    auto terms = search_terms(query);
    std::vector<std::pair<double, const json*>> hits;
    for (const auto& passage : classics_) {
        std::string text;  // fields apart, so no term spans two of them
        for (const char* key : {"source_name", "chapter", "text_excerpt", "modern_interpretation",
                                "modern_interpretation_en"})
            text += fold(text_of(passage, key)) + "|";
        double score = term_coverage(terms, text);
        // Passages that match no term are left out, so the result can be shorter than the limit.
        if (score > 0) hits.emplace_back(score, &passage);
    }
    // Best score first, with ties kept in file order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    json out = json::array();
    for (const auto& [score, passage] : hits) {
        // Tested before adding, so a limit of 0 gives an empty list.
        if (static_cast<int>(out.size()) == limit) break;
        json hit = *passage;
        // Rounds to three decimals for the answer only, for example 0.66667 to 667 / 1000 = 0.667;
        // the order above was set by the full score.
        hit["relevance_score"] = std::round(score * 1000) / 1000;
        out.push_back(hit);
    }
    return out;
}

json ReferenceData::insurers(const std::string& country) const {
    json out = json::array();
    for (const auto& insurer : insurers_) {
        std::string own = text_of(insurer, "country");
        // An insurer without a country counts as US, so a filter of "us" includes it and any other
        // country leaves it out. No filter lists them all.
        if (!country.empty() && fold(own.empty() ? "US" : own) != fold(country)) continue;
        json entry = insurer;
        // The list leaves the plans out; insurer() returns them for a single insurer.
        entry.erase("plans");
        out.push_back(entry);
    }
    return out;
}

json ReferenceData::insurer(const std::string& id) const {
    const json* found = find_by(insurers_, "id", id);
    if (!found) throw HttpError(404, "Insurer not found");
    json insurer = *found;
    // Replaces the stored plans with completed ones, so the result has a "plans" array even when
    // the record has none.
    insurer["plans"] = plans_of(*found);
    return insurer;
}

json ReferenceData::plan(const std::string& id) const {
    // Plans have no index of their own, so each insurer's are completed and scanned in turn. The
    // plan returned already names its insurer and can be read without the insurer's record.
    for (const auto& insurer : insurers_)
        for (const auto& plan : plans_of(insurer))
            if (text_of(plan, "id") == id) return plan;
    throw HttpError(404, "Plan not found");
}

// Null when no herb has exactly this name. The pointer leads into this object's own data, so it
// mustn't be kept beyond the object's life.
const json* ReferenceData::herb_named(const std::string& name_cn) const {
    return find_by(herbs_, "name_cn", name_cn);
}

const json* ReferenceData::formula_named(const std::string& name_cn) const {
    return find_by(formulas_, "name_cn", name_cn);
}

}  // namespace velmora::cloud
