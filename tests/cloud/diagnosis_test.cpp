/*
 * Checks which patterns, formulas, points, warnings and billing codes the engine derives from an
 * intake. Most tests call DiagnosisEngine directly, with the test fixtures as reference data and
 * the service's own patterns.json as rules; one goes through the running server, and one uses the
 * service's seed data throughout. The helper intake() builds a request and strings() pulls one
 * field out of a result list for comparison. The expected names, orders and confidences rest on
 * those data files, so an edit to the rules can change them as surely as an edit to the engine.
 */
#include "cloud_fixture.h"
#include "diagnosis_engine.h"

namespace velmora::cloud::testing {
namespace {

// The engine over the test seed data and the service's own rule file.
class DiagnosisTest : public ::testing::Test {
  protected:
    json diagnose(const json& request) { return engine_.diagnose(request); }

    // Must stay above engine_: members are built in the order of declaration, and the engine takes
    // the reference data in its constructor.
    ReferenceData reference_{VELMORA_CLOUD_FIXTURES_DIR};
    DiagnosisEngine engine_{std::filesystem::path(VELMORA_CLOUD_SEED_DIR) / "patterns.json",
                            reference_};
};

using DiagnosisServiceTest = CloudTest;

// The tongue is passed as JSON so that a test can leave out features it does not care about.
// Several pulse qualities go into one string, separated by commas, such as "细,弱".
json intake(const std::string& complaint, std::vector<std::string> symptoms, json tongue,
            const std::string& pulse) {
    return {{"chief_complaint", complaint},
            {"symptoms", symptoms},
            {"tongue", tongue},
            {"pulse", {{"quality", pulse}}},
            {"is_pregnant", false}};
}

// The key must be present in every item, since reading a missing key from a const JSON object is
// not allowed.
std::vector<std::string> strings(const json& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item[key]);
    return out;
}

TEST_F(DiagnosisServiceTest, result_holds_every_field_the_interface_reads) {
    // Goes through the server rather than the engine alone, so it also covers what the endpoint
    // passes on to the interface.
    auto res = post("/api/diagnosis/", liver_qi_intake(), sign_up());
    ASSERT_EQ(res->status, 200) << res->body;
    json r = body_of(res);
    ASSERT_EQ(r["patterns"].size(), 1u);
    const json& p = r["patterns"][0];
    EXPECT_EQ(p["pattern_name_cn"], "肝郁气滞");
    EXPECT_EQ(p["pattern_name_en"], "Liver Qi Stagnation");
    EXPECT_EQ(p["framework"], "Zang-Fu");
    EXPECT_FALSE(p["explanation"].get<std::string>().empty());
    EXPECT_FALSE(p["explanation_en"].get<std::string>().empty());
    // An exact value, so a changed weight in the rules or the scoring shows up here even when the
    // ranking stays the same.
    EXPECT_DOUBLE_EQ(p["confidence"].get<double>(), 0.82);

    const json& formula = r["herbal_treatment"][0];
    EXPECT_EQ(formula["formula_name_cn"], "逍遥散");
    for (const char* key :
         {"formula_name_en", "rationale", "rationale_en", "modifications", "modifications_en"})
        EXPECT_FALSE(formula[key].get<std::string>().empty()) << key;
    // The reference's own record of the formula gives the composition and the herb records
    // the English names; the rule file fills the English names the herb records lack.
    EXPECT_EQ(formula["composition"][0],
              json({{"herb", "柴胡"}, {"herb_en", "Bupleurum Root"}, {"dosage", "10g"}}));
    EXPECT_EQ(formula["composition"][2],
              json({{"herb", "白芍"}, {"herb_en", "White Peony"}, {"dosage", "10g"}}));

    // The order is part of the result: the test on a second pattern expects these four first, with
    // its own points after them.
    EXPECT_EQ(strings(r["acupuncture_treatment"], "point_code"),
              (std::vector<std::string>{"LR3", "LI4", "PC6", "GB34"}));
    const json& point = r["acupuncture_treatment"][0];
    for (const char* key : {"point_name_cn", "point_name_en", "indication", "indication_en",
                            "technique", "technique_en", "meridian", "meridian_en"})
        EXPECT_FALSE(point[key].get<std::string>().empty()) << key;

    EXPECT_TRUE(r["safety_warnings"].is_array());
    EXPECT_TRUE(r["safety_warnings"].empty());
    EXPECT_FALSE(r["dietary_advice"].get<std::string>().empty());
    EXPECT_FALSE(r["dietary_advice_en"].get<std::string>().empty());
    ASSERT_FALSE(r["citations"].empty());
    EXPECT_EQ(r["citations"][0], json({{"book_title", "黄帝内经素问"},
                                       {"section_title", "六元正纪大论"},
                                       {"quote", "木郁达之。"}}));
    // The general code, the same one that an intake without any signs receives.
    EXPECT_EQ(r["insurance_codes"]["icd10_suggestions"][0]["code"], "R68.89");
    EXPECT_EQ(strings(r["insurance_codes"]["cpt_suggestions"], "code"),
              (std::vector<std::string>{"97810", "97811"}));
    EXPECT_EQ(r["insurance_codes"]["cpt_suggestions"][1]["units"], 3);  // a 60-minute slot
}

TEST_F(DiagnosisTest, each_clear_intake_leads_to_its_pattern) {
    struct Case {
        json request;
        const char* pattern;
    };
    // One intake for each of 13 patterns. Complaints and symptoms come in Chinese, in English or
    // in both, and several tongues lack a feature, so matching must work across languages and with
    // partial findings.
    std::vector<Case> cases{
        {intake("心悸失眠", {"多梦", "健忘"}, {{"color", "淡白"}, {"coating", "薄白"}}, "细,弱"),
         "心脾两虚"},
        {intake("盗汗潮热", {"耳鸣", "腰酸"},
                {{"color", "红"}, {"coating", "无苔"}, {"shape", "裂纹"}}, "细,数"),
         "肾阴虚"},
        {intake("畏寒肢冷", {"夜尿"},
                {{"color", "淡白"}, {"coating", "白厚"}, {"shape", "胖大"}, {"moisture", "润"}},
                "沉,迟"),
         "肾阳虚"},
        {intake("Chills and runny nose", {"sneezing", "body aches"},
                {{"color", "淡红"}, {"coating", "薄白"}, {"moisture", "润"}}, "浮,紧"),
         "风寒表证"},
        {intake("Sore throat and fever", {"黄痰", "口渴"}, {{"color", "红"}, {"coating", "黄"}},
                "浮,数"),
         "风热表证"},
        {intake("Low back pain, worse in cold weather", {"stiffness", "numbness"},
                {{"color", "淡红"}, {"coating", "薄白"}}, "紧"),
         "风寒湿痹"},
        {intake("Stabbing pain in the lower abdomen", {"痛经", "血块"}, {{"color", "紫"}}, "涩"),
         "瘀血阻滞"},
        {intake("Headache", {"眩晕", "面红"}, {{"color", "红"}, {"coating", "黄"}}, "弦,数"),
         "肝阳上亢"},
        {intake("Heavy head and nausea", {"痰多"},
                {{"coating", "白厚"}, {"shape", "胖大"}, {"moisture", "润"}}, "滑"),
         "痰湿内阻"},
        {intake("口苦", {"小便黄", "湿疹"}, {{"color", "红"}, {"coating", "黄厚"}}, "弦,滑,数"),
         "肝胆湿热"},
        {intake("Fatigue and poor appetite", {"便溏"}, {{"color", "淡白"}, {"shape", "齿痕"}},
                "弱"),
         "脾气虚"},
        {intake("Pale complexion, lightheaded", {"月经量少"},
                {{"color", "淡白"}, {"shape", "瘦薄"}}, "细,虚"),
         "气血两虚"},
        {liver_qi_intake(), "肝郁气滞"},
    };
    for (const auto& c : cases) {
        json r = diagnose(c.request);
        // Only the first pattern is checked; weaker ones may follow it.
        EXPECT_EQ(r["patterns"][0]["pattern_name_cn"], c.pattern) << c.request.dump();
        // Being ranked first is not enough: a clear intake must also score above 0.7, whereas the
        // fallback for an intake without signs scores 0.3.
        EXPECT_GT(r["patterns"][0]["confidence"].get<double>(), 0.7) << c.pattern;
    }
}

TEST_F(DiagnosisTest, a_second_strong_pattern_adds_its_formula_and_two_points) {
    json request = liver_qi_intake();
    // Two heart-spleen signs are added to the liver intake, enough to bring in a second pattern
    // but not to overtake the first.
    request["symptoms"].push_back("失眠");
    request["symptoms"].push_back("心悸");
    json r = diagnose(request);
    ASSERT_EQ(r["patterns"].size(), 2u);
    EXPECT_EQ(r["patterns"][1]["pattern_name_cn"], "心脾两虚");
    EXPECT_LT(r["patterns"][1]["confidence"], r["patterns"][0]["confidence"]);
    EXPECT_EQ(strings(r["herbal_treatment"], "formula_name_cn"),
              (std::vector<std::string>{"逍遥散", "归脾汤"}));
    // The first four points are those of the liver pattern alone; the second pattern adds only HT7
    // and SP6.
    EXPECT_EQ(strings(r["acupuncture_treatment"], "point_code"),
              (std::vector<std::string>{"LR3", "LI4", "PC6", "GB34", "HT7", "SP6"}));
    // The added 失眠 now has a code of its own, which takes the place of the general R68.89 at the
    // head of the list.
    EXPECT_EQ(r["insurance_codes"]["icd10_suggestions"][0]["code"], "G47.00");
}

// The consultation screens and their journeys read these from one intake over the service's own
// seed data: the liver pattern with spleen and heart-spleen signs beside it.
TEST(DiagnosisSeedTest, a_mixed_intake_brings_ranked_patterns_points_and_citations) {
    // Must outlive the engine, which is built from it, so it is declared first.
    ReferenceData seed{VELMORA_CLOUD_SEED_DIR};
    DiagnosisEngine engine{std::filesystem::path(VELMORA_CLOUD_SEED_DIR) / "patterns.json", seed};
    auto diagnose = [&](const json& request) { return engine.diagnose(request); };
    // The complaint joins liver signs with spleen signs, and the tongue and pulse are mixed as
    // well, so that several patterns score at once.
    json request = intake("Irritability and hypochondriac distension, fatigue and poor appetite",
                          {"胁胀", "叹气", "loose stool"},
                          {{"color", "淡白"}, {"coating", "薄白"}, {"shape", "齿痕"}}, "弦,细");
    json r = diagnose(request);
    ASSERT_EQ(r["patterns"].size(), 3u);
    EXPECT_GT(r["patterns"][0]["confidence"].get<double>(), 0.7);
    // With the first pattern above 0.7 and the third at or below it, the result holds both strong
    // and weaker patterns.
    EXPECT_LE(r["patterns"][2]["confidence"].get<double>(), 0.7);
    EXPECT_EQ(r["patterns"][1]["pattern_name_cn"], "脾气虚");
    std::vector<std::string> points = strings(r["acupuncture_treatment"], "point_name_en");
    EXPECT_NE(std::find(points.begin(), points.end(), "Zusanli"), points.end());
    EXPECT_GT(r["citations"].size(), 3u);
    const json& composition = r["herbal_treatment"][0]["composition"];
    auto english = std::count_if(composition.begin(), composition.end(),
                                 [](const json& herb) { return herb.contains("herb_en"); });
    // The composition must contain herbs with an English name and herbs without one, so that
    // readers of the result meet both forms.
    EXPECT_GT(english, 0);
    // The count is signed and size() is not, hence the cast.
    EXPECT_LT(english, static_cast<long>(composition.size()));
    EXPECT_EQ(diagnose(request), r);  // the same intake, the same answer
}

TEST_F(DiagnosisTest, pregnancy_flags_herbs_and_leaves_out_forbidden_points) {
    json request =
        intake("Stabbing pain in the lower abdomen", {"痛经", "血块"}, {{"color", "紫"}}, "涩");
    // The same intake without pregnancy is the baseline: no warnings, and LI4 among the points.
    json plain = diagnose(request);
    EXPECT_TRUE(plain["safety_warnings"].empty());
    EXPECT_EQ(strings(plain["acupuncture_treatment"], "point_code"),
              (std::vector<std::string>{"SP10", "BL17", "LI4", "LR3"}));

    request["is_pregnant"] = true;
    json r = diagnose(request);
    // LI4 is dropped and nothing takes its place; the other three keep their order.
    EXPECT_EQ(strings(r["acupuncture_treatment"], "point_code"),
              (std::vector<std::string>{"SP10", "BL17", "LR3"}));
    const json& warnings = r["safety_warnings"];
    // One warning for each severity of herb, and a last one for the point left out.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0]["severity"], "high");
    EXPECT_EQ(warnings[0]["herbs_involved"], json({"桃仁", "红花", "牛膝"}));
    EXPECT_EQ(warnings[1]["severity"], "moderate");
    EXPECT_EQ(warnings[1]["herbs_involved"], json({"川芎", "枳壳"}));
    EXPECT_EQ(warnings[2]["severity"], "high");
    // This warning is about a point, so its herb list is empty and only the message names LI4.
    EXPECT_TRUE(warnings[2]["herbs_involved"].empty());
    EXPECT_NE(warnings[2]["message_en"].get<std::string>().find("LI4"), std::string::npos);
}

TEST_F(DiagnosisTest, allergies_are_checked_against_every_name_of_the_herbs) {
    struct Case {
        json request;
        const char* allergy;
        // The herbs the warning must list; empty means that no warning is expected.
        std::vector<std::string> herbs;
    };
    // Needed beside the liver qi intake because its formula contains 石决明, the herb that the
    // shellfish case looks for.
    json liver_yang =
        intake("Headache", {"眩晕", "面红"}, {{"color", "红"}, {"coating", "黄"}}, "弦,数");
    std::vector<Case> cases{
        {liver_qi_intake(), "当归", {"当归"}},
        {liver_qi_intake(), "Licorice", {"甘草"}},  // the herb record's English name
        {liver_qi_intake(), "bai zhu", {"白术"}},   // the herb record's pinyin
        {liver_yang, "shellfish", {"石决明"}},      // a known allergen group
        {liver_qi_intake(), "penicillin", {}},
    };
    for (const auto& c : cases) {
        json request = c.request;
        request["allergies"] = {c.allergy};
        json warnings = diagnose(request)["safety_warnings"];
        // Without a warning there is no first entry to look into, so the case ends here.
        if (c.herbs.empty()) {
            EXPECT_TRUE(warnings.empty()) << c.allergy;
            continue;
        }
        // The allergy must give exactly one warning, so neither the rest of the formula nor the
        // other names of the same herb may add a second.
        ASSERT_EQ(warnings.size(), 1u) << c.allergy;
        EXPECT_EQ(warnings[0]["severity"], "high");
        EXPECT_EQ(warnings[0]["herbs_involved"], c.herbs) << c.allergy;
        // The message must repeat the allergy as it was entered, so the reader can tell which
        // entry caused it.
        EXPECT_NE(warnings[0]["message_en"].get<std::string>().find(c.allergy), std::string::npos);
    }
}

TEST_F(DiagnosisTest, history_and_age_bring_their_cautions) {
    json request = intake("Chills and runny nose", {"sneezing"}, {{"coating", "薄白"}}, "浮,紧");
    // The history is free text, so the condition has to be found within a longer sentence.
    request["patient_history"] = "Hypertension, on amlodipine";
    request["age"] = 80;
    json r = diagnose(request);
    EXPECT_EQ(r["patterns"][0]["pattern_name_cn"], "风寒表证");
    // The history gives a high warning for one herb, 麻黄, and the age gives a general moderate one
    // after it.
    ASSERT_EQ(r["safety_warnings"].size(), 2u);
    EXPECT_EQ(r["safety_warnings"][0]["herbs_involved"], json({"麻黄"}));
    EXPECT_EQ(r["safety_warnings"][0]["severity"], "high");
    EXPECT_EQ(r["safety_warnings"][1]["severity"], "moderate");
    EXPECT_NE(r["safety_warnings"][1]["message_en"].get<std::string>().find("Elderly"),
              std::string::npos);
}

TEST_F(DiagnosisTest, a_counted_pulse_rate_stands_for_rapid_or_slow) {
    // Everything but the rate stays the same, so a difference in confidence can come only from the
    // pulse. The rate is text with a unit, not a number.
    auto confidence_with = [&](const std::string& rate) {
        json request = intake("Sore throat and fever", {}, {{"color", "红"}}, "浮");
        request["pulse"]["rate"] = rate;
        return diagnose(request)["patterns"][0]["confidence"].get<double>();
    };
    // The wind-heat intake in the table above has a rapid pulse, 数. A count of 100 must support
    // the pattern in the same way, while 72 must not.
    EXPECT_GT(confidence_with("100 bpm"), confidence_with("72 bpm"));
    // A normal rate counts as no sign at all: it neither helps nor harms compared with an empty
    // one.
    EXPECT_DOUBLE_EQ(confidence_with(""), confidence_with("72 bpm"));
}

TEST_F(DiagnosisTest, an_intake_without_signs_falls_back_with_low_confidence) {
    // Symptoms, tongue and pulse are missing altogether, not just empty, and the engine must cope
    // with that.
    json r = diagnose({{"chief_complaint", "Routine check-up"}, {"is_pregnant", false}});
    EXPECT_EQ(r["patterns"].size(), 1u);
    EXPECT_EQ(r["patterns"][0]["pattern_name_cn"], "肝郁气滞");
    // The fallback is the same pattern that a clear liver intake gets at 0.82, so only the low
    // confidence tells the two apart.
    EXPECT_DOUBLE_EQ(r["patterns"][0]["confidence"].get<double>(), 0.3);
    EXPECT_EQ(
        r["insurance_codes"]["icd10_suggestions"],
        json::array({{{"code", "R68.89"},
                      {"description", "Other general symptoms and signs"},
                      {"rationale",
                       "No symptom-specific code matched; document the presenting problem"}}}));
}

TEST_F(DiagnosisTest, codes_follow_the_complaint_with_their_reason) {
    // An empty tongue object and an empty pulse are accepted as well; the codes depend on the
    // complaint and symptoms alone here.
    json r = diagnose(intake("Low back pain for 8 weeks", {"insomnia"}, json::object(), ""));
    json codes = r["insurance_codes"]["icd10_suggestions"];
    // The insomnia code comes from the symptoms and the back pain code from the complaint, yet
    // insomnia is first, so the list does not follow the order of the intake.
    EXPECT_EQ(strings(codes, "code"), (std::vector<std::string>{"G47.00", "M54.50"}));
    EXPECT_EQ(codes[1]["description"], "Low back pain, unspecified");
    // The reason names the matched words in lower case, although the complaint begins with a
    // capital.
    EXPECT_NE(codes[1]["rationale"].get<std::string>().find("low back pain"), std::string::npos);
}

}  // namespace
}  // namespace velmora::cloud::testing
