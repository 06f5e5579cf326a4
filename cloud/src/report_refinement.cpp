/*
 * Builds a Chinese-to-English term table once, then uses it to turn visit reports into English.
 * The constructor fills the table from the glossary, the reference records and the diagnosis
 * rules, and sorts it so that longer terms are tried first. A request goes through refine(), which
 * translates the four texts, shapes their lines into sentences and, for a clinical report, adds
 * lines built from the diagnosis context. The table does not change after construction, so the
 * const methods only read it.
 */
#include "report_refinement.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "http_support.h"
#include "text_match.h"

namespace velmora::cloud {
namespace {

// The cast matters because isalnum is undefined for negative char values, which UTF-8 bytes can
// be. In the default C locale the bytes of Chinese characters do not count as word characters.
bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Each line a sentence: trimmed, capitalised, closed with a full stop unless it ends with
// other punctuation; empty lines dropped.
std::string sentences(const std::string& text) {
    std::istringstream lines(text);
    std::string line, out;
    while (std::getline(lines, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        // A closing bracket also gets a full stop, so "pain (left)" becomes "Pain (left)." while
        // "Pain?" stays as it is.
        if (is_word_char(line.back()) || line.back() == ')') line += '.';
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

// Joins the non-empty descriptions with "; ". Anything but an array gives an empty string, which
// callers take as nothing to add.
std::string list_of(const json& items, const std::function<std::string(const json&)>& describe) {
    std::string out;
    if (!items.is_array()) return out;
    for (const auto& item : items)
        if (std::string text = describe(item); !text.empty())
            out += (out.empty() ? "" : "; ") + text;
    return out;
}

}  // namespace

ReportRefiner::ReportRefiner(const std::filesystem::path& glossary_file,
                             const ReferenceData& reference, const json& diagnosis_rules) {
    std::ifstream in(glossary_file);
    // Parsing without exceptions yields a discarded value for malformed text, so a missing file
    // and bad JSON both end in the throw below.
    json glossary = in ? json::parse(in, nullptr, false) : json();
    if (!glossary.is_object())
        throw std::runtime_error(glossary_file.string() + " does not hold a glossary object");
    // The glossary goes in first because add_term() keeps the first translation of a term; its
    // wording therefore wins over the reference, and the reference over the rules.
    for (const auto& [chinese, english] : glossary.items())
        if (english.is_string()) add_term(chinese, english.get<std::string>());
    for (const json* records : {&reference.herbs(), &reference.formulas(), &reference.acupoints()})
        for (const auto& record : *records)
            add_term(text_of(record, "name_cn"), text_of(record, "name_en"));
    // Const operator[] does not create missing keys, so the rules must hold "patterns", each with
    // its "formula" and "points".
    for (const auto& pattern : diagnosis_rules["patterns"]) {
        add_term(text_of(pattern, "pattern_name_cn"), text_of(pattern, "pattern_name_en"));
        const json& formula = pattern["formula"];
        add_term(text_of(formula, "formula_name_cn"), text_of(formula, "formula_name_en"));
        for (const auto& herb : formula["composition"])
            add_term(text_of(herb, "herb"), text_of(herb, "herb_en"));
        for (const auto& point : pattern["points"])
            add_term(text_of(point, "point_name_cn"), text_of(point, "point_name_en"));
    }
    // Sizes are in bytes. Without this order a short term would match inside a longer one and
    // leave the rest of it untranslated.
    std::stable_sort(terms_.begin(), terms_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void ReportRefiner::add_term(const std::string& chinese, const std::string& english) {
    // An empty Chinese term would match everywhere in translate() without moving on, so its loop
    // would never end.
    if (chinese.empty() || english.empty()) return;
    for (const auto& term : terms_)
        if (term.first == chinese) return;
    terms_.emplace_back(chinese, english);
}

// Scans from left to right, trying terms, then punctuation, then copying a single byte. Text with
// no translation passes through unchanged, and newlines survive for sentences() to split on.
std::string ReportRefiner::translate(const std::string& text) const {
    static const std::vector<std::pair<std::string, std::string>> punctuation{
        {"，", ", "}, {"。", ". "}, {"：", ": "}, {"；", "; "}, {"、", ", "}, {"（", " ("},
        {"）", ") "}, {"！", "! "}, {"？", "? "}, {"“", "\""},  {"”", "\""}};
    std::string out;
    auto append_word = [&](const std::string& word) {
        // Chinese has no spaces between words, so two adjacent terms need one put between their
        // translations.
        if (!out.empty() && is_word_char(out.back()) && is_word_char(word.front())) out += ' ';
        out += word;
    };
    for (size_t pos = 0; pos < text.size();) {
        bool matched = false;
        for (const auto& [chinese, english] : terms_) {
            if (text.compare(pos, chinese.size(), chinese) != 0) continue;
            append_word(english);
            pos += chinese.size();
            matched = true;
            break;
        }
        for (const auto& [mark, western] : punctuation) {
            // The matched test stops a second replacement at the position the first one has just
            // moved to.
            if (matched || text.compare(pos, mark.size(), mark) != 0) continue;
            out += western;
            pos += mark.size();
            matched = true;
        }
        if (matched) continue;
        char c = text[pos++];
        // Separates a Latin letter or digit from an untranslated character before it, whose last
        // UTF-8 byte is 0x80 or above.
        if (is_word_char(c) && !out.empty() && static_cast<unsigned char>(out.back()) >= 0x80)
            out += ' ';
        out += c;
    }
    // Tidy the spacing the replacements left: no runs of spaces, none before punctuation.
    std::string tidy;
    // For example, "A（B）。" has become "A (B) . " by now; the space before the full stop and the
    // one at the end go, leaving "A (B)."
    for (char c : out) {
        if (c == ' ' && (tidy.empty() || tidy.back() == ' ' || tidy.back() == '\n')) continue;
        if ((c == ',' || c == '.' || c == ':' || c == ';' || c == ')' || c == '\n') &&
            !tidy.empty() && tidy.back() == ' ')
            tidy.pop_back();
        // Only letters gain a space after a comma, so a number such as 1,000 stays whole.
        if (std::isalpha(static_cast<unsigned char>(c)) && !tidy.empty() && tidy.back() == ',')
            tidy += ' ';
        tidy += c;
    }
    while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    return tidy;
}

json ReportRefiner::refine(const json& request) const {
    std::string type = required_text(request, "report_type");
    if (type != "soap" && type != "clinical")
        invalid("Field 'report_type' must be \"soap\" or \"clinical\"");
    auto payload = request.find("payload");
    if (payload == request.end() || !payload->is_object()) invalid("Field 'payload' is required");

    json english;
    for (const char* key : {"soapS", "soapO", "soapA", "soapP"})
        english[key] = sentences(translate(optional_text(*payload, key)));
    // The label goes on after sentences() has run, and an empty text gets no label.
    if (std::string s = english["soapS"]; !s.empty()) english["soapS"] = "Chief complaint: " + s;

    auto context = payload->find("diagnosisContext");
    if (type == "clinical" && context != payload->end() && context->is_object()) {
        // The context lines are added after sentences() and so bring their own full stops. An
        // empty list adds no line.
        std::string patterns = list_of(context->value("patterns", json()), [&](const json& p) {
            return translate(text_of(p, "pattern"));
        });
        if (!patterns.empty())
            english["soapA"] = english["soapA"].get<std::string>() +
                               (english["soapA"].get<std::string>().empty() ? "" : "\n") +
                               "Medical necessity: the findings support " + patterns +
                               "; treatment aims to reduce symptoms and restore function.";
        std::string points = list_of(context->value("acupoints", json()), [&](const json& p) {
            std::string code = text_of(p, "code");
            return translate(text_of(p, "name")) + (code.empty() ? "" : " (" + code + ")");
        });
        std::string herbal = list_of(context->value("herbal", json()), [&](const json& h) {
            std::string herbs = text_of(h, "herbs");
            return translate(text_of(h, "formula")) +
                   (herbs.empty() ? "" : " — " + translate(herbs));
        });
        std::string plan = english["soapP"];
        if (!points.empty())
            plan += (plan.empty() ? "" : "\n") + ("Acupuncture points: " + points + ".");
        if (!herbal.empty())
            plan += (plan.empty() ? "" : "\n") + ("Herbal formula: " + herbal + ".");
        english["soapP"] = plan;
    }
    return {{"report_type", type}, {"english", english}};
}

}  // namespace velmora::cloud
