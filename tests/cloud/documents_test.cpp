/*
 * Checks the service's document features over HTTP: SOAP notes refined into English, insurance
 * letters, and intake terms read from a tongue photo. Each test works with the token of an account
 * signed up in SetUp. JSON requests that should succeed go through call, which also checks for
 * status 200, while refusals use post directly so that the test can judge the status itself. The
 * letter tests start from the shared request of letter_base, change it, and look for its values in
 * the answered sections.
 */
#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

class DocumentsTest : public CloudTest {
  protected:
    void SetUp() override {
        CloudTest::SetUp();
        token_ = sign_up();
    }
    // Gives back the parsed body even after a wrong status: EXPECT_EQ records the failure and goes
    // on, since gtest's fatal ASSERT macros cannot be used in a function that returns a value.
    json call(const std::string& path, const json& body) {
        auto res = post(path, body, token_);
        EXPECT_EQ(res->status, 200) << res->body;
        return body_of(res);
    }
    std::string token_;
};

TEST_F(DocumentsTest, refinement_turns_the_soap_texts_into_english_sentences) {
    json english =
        call("/api/translation/report",
             {{"report_type", "soap"},
              {"payload",
               {{"soapS", "头痛，失眠\nPain: 6/10"},
                {"soapO", "Tongue: color: 红, coating: 黄厚\nPulse: rate: 72 bpm, quality: 弦,细"},
                {"soapA", "肝郁气滞 — Zang-Fu, 82%"},
                {"soapP", "太冲 (LR3), 合谷 (LI4)\nFormula: 逍遥散"}}}})["english"];
    // The unlabelled first line gains "Chief complaint:", its full-width comma becomes a comma and
    // a space, and each line gets a closing full stop. "Pain: 6/10" has a label already, so none
    // is added.
    EXPECT_EQ(english["soapS"], "Chief complaint: Headache, insomnia.\nPain: 6/10.");
    // Translation follows English word order, not the characters: 黄厚 (yellow, thick) must come out
    // as "thick yellow". The tight comma in 弦,细 gains a space.
    EXPECT_EQ(
        english["soapO"],
        "Tongue: color: red, coating: thick yellow.\nPulse: rate: 72 bpm, quality: wiry, thin.");
    // Only the pattern name is translated here; framework and percentage stay as sent, and unlike
    // the other sections the line gets no full stop.
    EXPECT_EQ(english["soapA"], "Liver Qi Stagnation — Zang-Fu, 82%");
    // Points become pinyin names with their codes kept, while the formula gets its English name.
    EXPECT_EQ(english["soapP"],
              "Taichong (LR3), Hegu (LI4).\nFormula: Free and Easy Wanderer Powder.");
}

TEST_F(DocumentsTest, a_clinical_refinement_uses_its_diagnosis_context) {
    // The payload leaves out soapO and soapP on purpose: the first must stay empty, the second
    // must be built from diagnosisContext. The extra braces around patterns and acupoints make
    // JSON arrays of objects, and the second point has a name but no code.
    json english =
        call("/api/translation/report",
             {{"report_type", "clinical"},
              {"payload",
               {{"soapS", "Neck pain"},
                {"soapA", "Liver Qi Stagnation — Zang-Fu, 82%"},
                {"diagnosisContext",
                 {{"patterns", {{{"pattern", "Liver Qi Stagnation"}, {"framework", "Zang-Fu"}}}},
                  {"acupoints", {{{"code", "LR3"}, {"name", "Taichong"}}, {{"name", "阿是穴"}}}},
                  {"herbal",
                   {{{"formula", "Xiao Yao San"}, {"herbs", "柴胡 9g, 当归 9g"}}}}}}}}})["english"];
    EXPECT_EQ(english["soapS"], "Chief complaint: Neck pain.");
    // A section that was not sent and has no context to draw on comes back as an empty string, not
    // as null or a missing key.
    EXPECT_EQ(english["soapO"], "");
    // The assessment is kept as written, and a necessity sentence naming the pattern from the
    // context is added on a line of its own.
    EXPECT_EQ(english["soapA"],
              "Liver Qi Stagnation — Zang-Fu, 82%\nMedical necessity: the findings support Liver "
              "Qi Stagnation; treatment aims to reduce symptoms and restore function.");
    // A point without a code is listed without brackets, and 阿是穴 stays in Chinese. Herb names are
    // translated with their doses kept, so 柴胡 9g gives "Bupleurum Root 9g", while the pinyin
    // formula name passes through unchanged.
    EXPECT_EQ(english["soapP"],
              "Acupuncture points: Taichong (LR3); 阿是穴.\n"
              "Herbal formula: Xiao Yao San — Bupleurum Root 9g, Chinese Angelica 9g.");
}

// Holds what both kinds of letter share; callers add the fields of their own kind, such as
// denial_reason. The letter tests compare against these literal values, so a change here must be
// carried into their expected texts.
json letter_base(const std::string& type) {
    return {
        {"letter_type", type},
        {"patient_name", "Mei Chen"},
        {"patient_dob", "1980-04-02"},
        {"diagnosis_codes", {{{"code", "M54.50"}, {"description", "Low back pain, unspecified"}}}},
        {"cpt_codes",
         {{{"code", "97810"}, {"description", "Acupuncture, initial 15 min"}, {"units", 1}},
          {{"code", "97811"},
           {"description", "Acupuncture, each additional 15 min"},
           {"units", 2}}}},
        {"chief_complaint", "low back pain for 8 weeks"},
        {"treatment_summary",
         "Shenshu (BL23): low back pain; Weizhong (BL40): back pain\nFormula: Du Huo Ji Sheng "
         "Tang"},
        {"tongue_pulse", "Tongue: color: 淡红; Pulse: quality: 紧"},
        {"pain_scores", {{"pre", 7}, {"post", 4}}},
        {"insurer_name", "Aetna"},
        {"provider_name", "Dr. Lin"},
        {"provider_credentials", "L.Ac."},
        {"provider_npi", "1234567890"},
        {"clinic_name", "Harmony Clinic"},
        {"clinic_phone", "555-0100"}};
}

// Returns the section names sorted, so comparisons do not depend on the order in the answer, and
// reports a section that is present but blank.
std::vector<std::string> keys(const json& sections) {
    std::vector<std::string> out;
    for (const auto& [key, value] : sections.items()) {
        EXPECT_FALSE(value.get<std::string>().empty()) << key;
        out.push_back(key);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool has(const json& text, const std::string& part) {
    return text.get<std::string>().find(part) != std::string::npos;
}

TEST_F(DocumentsTest, prior_authorization_letter_fills_its_six_sections_from_the_request) {
    json request = letter_base("prior_auth");
    request["sessions_requested"] = 12;
    request["treatment_frequency"] = "2x/week for 6 weeks";
    // Rules are free key and value pairs. The letter is expected to print them as words:
    // after_visits becomes "after visits", true becomes "yes", and after visits comes first
    // although required is set first here.
    request["prior_auth_rules"] = {{"required", true}, {"after_visits", 12}};
    json answer = call("/api/letters/generate", request);
    EXPECT_EQ(answer["letter_type"], "prior_auth");
    const json& s = answer["sections"];
    // The parentheses around the braced list are needed: without them the preprocessor would split
    // it at its commas into extra macro arguments.
    EXPECT_EQ(keys(s),
              (std::vector<std::string>{"clinical_presentation", "conclusion", "introduction",
                                        "medical_necessity", "re_line", "treatment_plan"}));
    EXPECT_EQ(s["re_line"], "RE: Prior Authorization Request — Mei Chen (DOB 1980-04-02)");
    EXPECT_TRUE(has(s["introduction"], "of Aetna"));
    EXPECT_TRUE(has(s["introduction"], "12 acupuncture sessions (2x/week for 6 weeks)"));
    EXPECT_TRUE(
        has(s["clinical_presentation"], "The patient presents with low back pain for 8 weeks."));
    EXPECT_TRUE(has(s["clinical_presentation"], "Diagnoses: M54.50 — Low back pain, unspecified."));
    EXPECT_TRUE(
        has(s["clinical_presentation"], "Examination: Tongue: color: 淡红; Pulse: quality: 紧."));
    EXPECT_TRUE(
        has(s["clinical_presentation"], "rated 7/10 before treatment and 4/10 after treatment."));
    EXPECT_TRUE(has(s["medical_necessity"], "(after visits: 12; required: yes)"));
    // The "× 2" comes from the units of code 97811 in letter_base.
    EXPECT_TRUE(has(s["treatment_plan"], "97811 — Acupuncture, each additional 15 min × 2"));
    // The formula has no field of its own in the request; it reaches the plan through the second
    // line of treatment_summary.
    EXPECT_TRUE(has(s["treatment_plan"], "Formula: Du Huo Ji Sheng Tang"));
    EXPECT_TRUE(has(s["conclusion"], "Harmony Clinic, phone 555-0100"));
    EXPECT_TRUE(has(s["conclusion"], "Dr. Lin, L.Ac. (NPI 1234567890)"));
}

TEST_F(DocumentsTest, appeal_letter_answers_the_denial) {
    json request = letter_base("appeal");
    request["denial_reason"] = "Not medically necessary";
    request["denial_date"] = "2025-03-01";
    request["claim_reference"] = "CLM-2025-12345";
    // Copied, not bound by reference: call returns a temporary, and a reference to its "sections"
    // would dangle after this statement.
    const json s = call("/api/letters/generate", request)["sections"];
    EXPECT_EQ(keys(s),
              (std::vector<std::string>{"clinical_evidence", "conclusion", "denial_rebuttal",
                                        "introduction", "re_line", "regulatory_support"}));
    EXPECT_EQ(s["re_line"],
              "RE: Appeal of Claim Denial — Mei Chen (DOB 1980-04-02) — Claim CLM-2025-12345");
    EXPECT_TRUE(has(s["introduction"], "denial dated 2025-03-01 of claim CLM-2025-12345"));
    EXPECT_TRUE(has(s["denial_rebuttal"], "\"Not medically necessary\""));
    EXPECT_TRUE(has(s["clinical_evidence"], "Services billed: 97810"));

    // Without the optional parts the letter still reads whole.
    json minimal = {{"letter_type", "appeal"},
                    {"patient_name", "Mei Chen"},
                    {"diagnosis_codes", json::array()},
                    {"cpt_codes", json::array()}};
    const json bare = call("/api/letters/generate", minimal)["sections"];
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the greeting, with no insurer name to put in it.
    EXPECT_EQ(bare["introduction"].get<std::string>().rfind("To the Appeals Department:", 0), 0u);
    EXPECT_TRUE(has(bare["denial_rebuttal"], "did not state a specific reason"));
}

TEST_F(DocumentsTest, letter_requests_missing_their_essentials_are_refused) {
    for (const char* key : {"letter_type", "patient_name", "diagnosis_codes", "cpt_codes"}) {
        // Built anew for each key, so exactly one essential field is missing at a time.
        json request = letter_base("prior_auth");
        request.erase(key);
        EXPECT_EQ(post("/api/letters/generate", request, token_)->status, 422) << key;
    }
    json request = letter_base("prior_auth");
    // The list is there, but its entry is a bare code string where letter_base sends objects with
    // code, description and units.
    request["cpt_codes"] = {"97810"};
    EXPECT_EQ(post("/api/letters/generate", request, token_)->status, 422);
}

TEST_F(DocumentsTest, tongue_photo_colours_become_intake_terms) {
    using Rgb = std::array<unsigned char, 3>;
    struct Case {
        Rgb body;
        Rgb patch;
        int patch_size;  // a square in the middle of the picture
        int glare_size;  // a square of pure white highlights
        const char* color;
        const char* coating;
        const char* moisture;
    };
    // The pictures have 10,000 pixels, so sizes turn into shares. A white patch of 30 x 30 covers
    // 9% and reads as thin, 40 x 40 covers 16% and reads as thick, and a yellow one of 20 x 20
    // covers 4% and is plain 黄. Glare of 0%, 1% and 2.25% gives 燥, 适中 and 润.
    std::vector<Case> cases{
        {{225, 150, 150}, {225, 222, 215}, 30, 10, "淡红", "薄白", "适中"},
        {{210, 40, 40}, {220, 190, 60}, 40, 0, "红", "黄厚", "燥"},
        {{120, 50, 140}, {0, 0, 0}, 0, 15, "紫", "无苔", "润"},
        {{240, 208, 208}, {225, 222, 215}, 40, 0, "淡白", "白厚", "燥"},
        {{110, 20, 20}, {215, 185, 70}, 20, 0, "深红", "黄", "燥"},
    };
    for (const auto& c : cases) {
        // Called with pixel positions to choose their colour. Glare is tested first, then the
        // patch; a size of 0 makes its range empty, so that feature is not drawn.
        std::string picture = png(100, 100, [&](int x, int y) {
            int from = 50 - c.patch_size / 2;
            if (x >= 20 && x < 20 + c.glare_size && y >= 20 && y < 20 + c.glare_size)
                return Rgb{255, 255, 255};
            if (x >= from && x < from + c.patch_size && y >= from && y < from + c.patch_size)
                return c.patch;
            return c.body;
        });
        // The photo travels as a multipart form field named image, not as JSON, so call cannot be
        // used and the bearer header is set by hand.
        httplib::MultipartFormDataItems items{{"image", picture, "tongue.png", "image/png"}};
        auto res =
            client_->Post("/api/tongue-analysis/", {{"Authorization", "Bearer " + token_}}, items);
        ASSERT_EQ(res->status, 200) << res->body;
        json r = body_of(res);
        EXPECT_EQ(r["color"], c.color);
        EXPECT_EQ(r["coating"], c.coating) << c.color;
        EXPECT_EQ(r["moisture"], c.moisture) << c.color;
        EXPECT_GT(r["confidence"].get<double>(), 0.9);
    }
}

}  // namespace
}  // namespace velmora::cloud::testing
