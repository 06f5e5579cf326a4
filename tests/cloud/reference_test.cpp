/*
 * Checks the reference side of the service: searching herbs, formulas, acupoints and classic
 * passages, and comparing two formulas. The ReferenceTest cases ask over HTTP with a signed-up
 * token and expect exact ids, counts and scores, so they are tied to the small set of records the
 * test service is given. The last test starts no service: it loads the shipped seed files directly
 * and checks their keys and links.
 */
#include "cloud_fixture.h"
#include "reference_data.h"

namespace velmora::cloud::testing {
namespace {

class ReferenceTest : public CloudTest {
  protected:
    void SetUp() override {
        CloudTest::SetUp();
        token_ = sign_up();
    }
    // The ids of the records a search answers, in order.
    std::vector<std::string> ids(const std::string& path) {
        auto res = get(path, token_);
        // Checked here so that a case expecting no hits also proves that the search answered 200;
        // finding nothing is not a 404.
        EXPECT_EQ(res->status, 200) << path << " " << res->body;
        std::vector<std::string> out;
        for (const auto& record : body_of(res)) out.push_back(record["id"]);
        return out;
    }
    std::string token_;
};

using V = std::vector<std::string>;

TEST_F(ReferenceTest, herb_search_matches_every_name_form) {
    struct Case {
        const char* query;
        V expected;
    };
    for (const auto& c : std::vector<Case>{
             {"q=%E9%BB%84%E8%8A%AA", {"h-huangqi"}},  // 黄芪
             {"q=huangqi", {"h-huangqi"}},             // pinyin without tones or spaces
             {"q=Hu%C3%A1ng+Q%C3%AD", {"h-huangqi"}},  // pinyin with tone marks
             {"q=ASTRAGALUS", {"h-huangqi"}},          // English, any case
             {"q=nothing-like-it", {}},
         })
        EXPECT_EQ(ids(std::string("/api/herbs/?") + c.query), c.expected) << c.query;
    // An empty query is no filter and lists all the herbs.
    EXPECT_EQ(ids("/api/herbs/?").size(), 8u);
}

TEST_F(ReferenceTest, meridian_filter_reads_organs_from_channel_names) {
    // The filter is given a full channel name such as 手太阴肺经, from which the organ 肺 is to be read.
    // Order counts in these comparisons, as ids keeps the order of the answer.
    V lung_herbs{"h-huangqi", "h-renshen", "h-gancao", "h-fuling"};
    EXPECT_EQ(ids("/api/herbs/?meridian=" + encode("手太阴肺经")), lung_herbs);
    // Query and filter must both match: of the four lung herbs only one is left.
    EXPECT_EQ(ids("/api/herbs/?q=ren&meridian=" + encode("手太阴肺经")), V{"h-renshen"});
    EXPECT_EQ(ids("/api/acupoints/?meridian=" + encode("足阳明胃经") + "&lang=zh"), V{"a-st36"});
    EXPECT_EQ(ids("/api/acupoints/?meridian=Liver+Meridian&lang=en"), V{"a-lr3"});
}

TEST_F(ReferenceTest, acupoint_search_matches_codes_and_ranks_closer_matches_first) {
    EXPECT_EQ(ids("/api/acupoints/?q=st36&lang=en"), V{"a-st36"});
    // Case and hyphen do not matter in a code, so ST-36 and st36 find the same point.
    EXPECT_EQ(ids("/api/acupoints/?q=ST-36&lang=en"), V{"a-st36"});
    EXPECT_EQ(ids("/api/acupoints/?lang=zh").size(), 4u);
    // 三阴交 starts with 三 while 足三里 only holds it, so 三阴交 comes first.
    EXPECT_EQ(ids("/api/acupoints/?q=" + encode("三") + "&lang=zh"), (V{"a-sp6", "a-st36"}));
    // An unsupported language is refused instead of falling back to another one.
    EXPECT_EQ(get("/api/acupoints/?lang=fr", token_)->status, 422);
}

TEST_F(ReferenceTest, search_answers_carry_the_whole_records) {
    json herb = body_of(get("/api/herbs/?q=huangqi", token_))[0];
    for (const char* key : {"name_cn", "name_en", "pinyin", "meridians", "properties", "functions",
                            "dosage_range", "contraindications", "source_book"})
        EXPECT_FALSE(herb[key].get<std::string>().empty()) << key;
    json formula = body_of(get("/api/formulas/?q=xiaoyao", token_))[0];
    EXPECT_EQ(formula["composition"][0]["herb"], "柴胡");
    EXPECT_TRUE(formula["modifications"].is_object());
    json point = body_of(get("/api/acupoints/?q=hegu&lang=en", token_))[0];
    EXPECT_EQ(point["code"], "LI4");
    EXPECT_EQ(point["contraindications_en"], "Contraindicated in pregnancy");
}

TEST_F(ReferenceTest, meridian_list_is_served_as_names) {
    json meridians = body_of(get("/api/acupoints/meridians/list", token_));
    // The entries are plain strings, not objects, so the first one can be compared with a name
    // directly.
    ASSERT_EQ(meridians.size(), 7u);
    EXPECT_EQ(meridians[0], "手太阴肺经");
}

TEST_F(ReferenceTest, formula_comparison_is_computed_from_both_records) {
    // The two formulas are named in different languages on purpose: either form must lead to the
    // record, and the answer then uses the Chinese names.
    auto res =
        post("/api/formulas/compare",
             {{"formula_a", "小柴胡汤"}, {"formula_b", "Major Bupleurum Decoction"}}, token_);
    ASSERT_EQ(res->status, 200) << res->body;
    json c = body_of(res);
    EXPECT_EQ(c["ingredient_overlap"], (V{"柴胡", "黄芩", "半夏", "生姜", "大枣"}));
    EXPECT_EQ(c["indications_a"], (V{"往来寒热", "胸胁苦满", "口苦"}));
    EXPECT_EQ(c["when_to_use_a"], "少阳证");
    EXPECT_EQ(c["when_to_use_b"], "少阳阳明合病");
    // Put together from the two names and their when_to_use texts, joined by a slash.
    EXPECT_EQ(c["key_differentiator"], "小柴胡汤: 少阳证 / 大柴胡汤: 少阳阳明合病");
    // Looked up anywhere in the list, so other differences may stand around it. Herbs that are not
    // shared are listed per formula: 人参 and 甘草 are what the first has beyond the five shared ones.
    EXPECT_NE(
        std::find(c["differences"].begin(), c["differences"].end(), "Only in 小柴胡汤: 人参、甘草"),
        c["differences"].end());
    EXPECT_NE(std::find(c["differences"].begin(), c["differences"].end(),
                        "Only in 大柴胡汤: 芍药、枳实、大黄"),
              c["differences"].end());
    EXPECT_EQ(c["similarities"][0], "Shared herbs: 柴胡、黄芩、半夏、生姜、大枣");
    EXPECT_EQ(c["similarities"][1], "Shared actions: 和解少阳");

    auto missing = post("/api/formulas/compare",
                        {{"formula_a", "小柴胡汤"}, {"formula_b", "不存在汤"}}, token_);
    EXPECT_EQ(missing->status, 404);
    // The detail repeats the name that was not found, so the caller can tell which of the two was
    // wrong.
    EXPECT_EQ(body_of(missing)["detail"], "Formula not found: 不存在汤");
}

TEST_F(ReferenceTest, classics_search_scores_and_ranks_passages) {
    auto search = [&](const std::string& q) {
        return body_of(get("/api/classics/search?q=" + encode(q) + "&limit=10", token_));
    };
    // Four of the five character pairs of the query (not 眠阴) are in the first passage; the
    // second holds only 失眠, in its interpretation.
    json hits = search("心悸失眠阴虚");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["source_name"], "景岳全书");
    // The score is the share of query terms found: four of five pairs give 0.8, and the single
    // pair in the second passage gives 0.2.
    EXPECT_DOUBLE_EQ(hits[0]["relevance_score"].get<double>(), 0.8);
    EXPECT_EQ(hits[0]["text_excerpt"], "心悸失眠，多因阴虚血少，心神失养。");
    EXPECT_EQ(hits[1]["source_name"], "金匮要略");
    EXPECT_DOUBLE_EQ(hits[1]["relevance_score"].get<double>(), 0.2);

    // A mixed query counts one Chinese pair and one English word, two terms in all. A passage with
    // both scores 1.0 and one with a single term 0.5, which turns round the order of the search
    // above.
    json ranked = search("虚劳 insomnia");
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0]["source_name"], "金匮要略");
    EXPECT_DOUBLE_EQ(ranked[0]["relevance_score"].get<double>(), 1.0);
    EXPECT_EQ(ranked[1]["source_name"], "景岳全书");
    EXPECT_DOUBLE_EQ(ranked[1]["relevance_score"].get<double>(), 0.5);

    json english = body_of(get("/api/classics/search?q=insomnia+yin+deficiency&limit=1", token_));
    ASSERT_EQ(english.size(), 1u);
    EXPECT_EQ(english[0]["chapter"], "血痹虚劳病脉证并治");
    // Plus signs decode to spaces, so this query is blank and is refused instead of matching
    // everything.
    EXPECT_EQ(get("/api/classics/search?q=+++", token_)->status, 422);

    // The POST search takes its text and top_k from a JSON body; top_k caps the number of hits,
    // and 0 is refused below.
    json texts = body_of(post("/api/search/", {{"query", "风寒湿"}, {"top_k", 1}}, token_));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]["chapter"], "痹论");
    EXPECT_EQ(post("/api/search/", {{"query", "x"}, {"top_k", 0}}, token_)->status, 422);
}

// The seed files another part of the project ships; checked once they are there.
TEST(ShippedSeedData, every_present_file_loads_with_the_record_keys) {
    std::filesystem::path dir = VELMORA_CLOUD_SEED_DIR;
    // herbs.json stands for the whole set: without it the test is skipped, not failed.
    if (!std::filesystem::exists(dir / "herbs.json")) GTEST_SKIP() << "no seed data yet";
    ReferenceData data(dir);
    for (const json* records : {&data.herbs(), &data.formulas(), &data.acupoints()}) {
        for (const auto& record : *records) {
            EXPECT_TRUE(record.contains("id")) << record.dump();
            EXPECT_TRUE(record.contains("name_cn")) << record.dump();
        }
    }
    for (const auto& insurer : data.insurers("")) {
        // The list of insurers leaves out their plans, so each insurer is fetched in full by its
        // id.
        json full = data.insurer(insurer["id"]);
        for (const auto& plan : full["plans"]) {
            // The link must hold both ways: a plan names the insurer it sits under, and looking it
            // up by its own id finds the same plan.
            EXPECT_EQ(plan["insurer_id"], insurer["id"]);
            EXPECT_EQ(data.plan(plan["id"])["id"], plan["id"]);
        }
    }
}

}  // namespace
}  // namespace velmora::cloud::testing
