/*
 * Checks the insurer directory at three depths: the short list, one insurer with its plans, and
 * one plan with its rules. The tests sign up first and then only read, comparing the answers with
 * fixed records such as ins-aetna and plan-aetna-ppo. Changing those records means changing the
 * expectations here.
 */
#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

class InsurersTest : public CloudTest {
  protected:
    void SetUp() override {
        CloudTest::SetUp();
        token_ = sign_up();
    }
    std::string token_;
};

TEST_F(InsurersTest, list_gives_id_name_and_region_without_the_plans) {
    json insurers = body_of(get("/api/insurers/?", token_));
    ASSERT_EQ(insurers.size(), 2u);
    EXPECT_EQ(insurers[0]["id"], "ins-aetna");
    EXPECT_EQ(insurers[0]["name"], "Aetna");
    EXPECT_EQ(insurers[1]["region"], "CA");
    EXPECT_FALSE(insurers[0].contains("plans"));
    // The directory is of US insurers; records without a country count as US.
    EXPECT_EQ(body_of(get("/api/insurers/?country=US", token_)).size(), 2u);
    // A country without insurers is an empty list, not an error.
    EXPECT_EQ(body_of(get("/api/insurers/?country=CN", token_)).size(), 0u);
}

TEST_F(InsurersTest, one_insurer_carries_its_payer_id_and_plans) {
    json insurer = body_of(get("/api/insurers/ins-aetna", token_));
    EXPECT_EQ(insurer["oa_payer_id"], "60054");
    ASSERT_EQ(insurer["plans"].size(), 2u);
    EXPECT_EQ(insurer["plans"][0]["id"], "plan-aetna-ppo");
    json plans = body_of(get("/api/insurers/ins-aetna/plans", token_));
    // The plans route must give the same plans in the same order as the insurer's own record, so
    // callers may use either.
    EXPECT_EQ(plans, insurer["plans"]);
    EXPECT_EQ(plans[1]["plan_type"], "HMO");
}

TEST_F(InsurersTest, one_plan_carries_its_rules_and_insurer) {
    json plan = body_of(get("/api/insurers/plans/plan-aetna-ppo", token_));
    EXPECT_EQ(plan["name"], "Aetna Choice POS II");
    EXPECT_EQ(plan["insurer_id"], "ins-aetna");
    // The plan carries its insurer's name beside the id, which spares the caller a second request.
    EXPECT_EQ(plan["insurer_name"], "Aetna");
    EXPECT_EQ(plan["coverage_rules"]["time_documentation"], true);
    EXPECT_EQ(plan["coverage_rules"]["modifiers"], json::array({"GP"}));
    EXPECT_EQ(plan["coverage_rules"]["covered_icd10_prefixes"], json::array({"M54", "G47"}));
    EXPECT_EQ(plan["coverage_rules"]["min_pain_duration_weeks"], 6);
    EXPECT_EQ(plan["session_limits"]["max_per_year"], 20);
    EXPECT_EQ(plan["referral_rules"]["required"], false);
    EXPECT_EQ(plan["prior_auth_rules"]["after_visits"], 12);
}

TEST_F(InsurersTest, unknown_ids_answer_404_with_a_detail) {
    // The word plans stands after the id in one path and before it in another, so the routes must
    // tell "nobody/plans" from "plans/nothing".
    for (const char* path :
         {"/api/insurers/nobody", "/api/insurers/nobody/plans", "/api/insurers/plans/nothing"}) {
        auto res = get(path, token_);
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_FALSE(body_of(res)["detail"].get<std::string>().empty());
    }
}

}  // namespace
}  // namespace velmora::cloud::testing
