#include "faults.h"
#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

TEST(FaultSpec, reads_method_path_and_status_and_refuses_the_rest) {
    std::string error;
    auto fault = parse_fault("post:/api/diagnosis/=502", error);
    ASSERT_TRUE(fault) << error;
    EXPECT_EQ(fault->method, "POST");
    EXPECT_EQ(fault->path, "/api/diagnosis");
    EXPECT_EQ(fault->kind, Fault::Kind::Status);
    EXPECT_EQ(fault->status, 502);

    for (const char* bad :
         {"/api/diagnosis/=502", "POST:/api/diagnosis/", "POST:api/x=502", ":/api/x=502",
          "POST:/api/x=200", "POST:/api/x=hang", "POST:/api/x=5020"}) {
        error.clear();
        EXPECT_FALSE(parse_fault(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(FaultSpec, matches_the_route_with_or_without_its_trailing_slash_but_never_a_preflight) {
    std::string error;
    std::vector<Fault> faults{*parse_fault("POST:/api/diagnosis=502", error),
                              *parse_fault("*:/api/herbs/=503", error)};
    EXPECT_EQ(matching_fault(faults, "POST", "/api/diagnosis/")->status, 502);
    EXPECT_EQ(matching_fault(faults, "POST", "/api/diagnosis")->status, 502);
    EXPECT_EQ(matching_fault(faults, "GET", "/api/diagnosis/"), nullptr);
    EXPECT_EQ(matching_fault(faults, "GET", "/api/herbs")->status, 503);
    EXPECT_EQ(matching_fault(faults, "OPTIONS", "/api/herbs/"), nullptr);
    EXPECT_EQ(matching_fault(faults, "POST", "/api/diagnosis/extra"), nullptr);
}

class StagedFaultTest : public CloudTest {
  protected:
    void SetUp() override {
        CloudTest::SetUp();
        token_ = sign_up();
        stop_server();
        std::string error;
        faults_ = {*parse_fault("POST:/api/diagnosis/=502", error)};
        start_server();
    }
    std::string token_;
};

TEST_F(StagedFaultTest, a_staged_route_answers_its_status_without_working_or_charging) {
    double before = balance(token_);
    auto res = post("/api/diagnosis/", liver_qi_intake(), token_);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 502);
    EXPECT_FALSE(body_of(res)["detail"].get<std::string>().empty());
    // The web view may only read the answer when it carries the origin header.
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "velmora://localhost");
    EXPECT_DOUBLE_EQ(balance(token_), before);
    EXPECT_TRUE(body_of(get("/api/billing/transactions?type=diagnosis", token_)).empty());

    auto preflight = client_->Options("/api/diagnosis/");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(get("/api/auth/me", token_)->status, 200);
}

}  // namespace
}  // namespace velmora::cloud::testing
