#include "faults.h"

#include <future>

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
          "POST:/api/x=200", "POST:/api/x=Hang", "POST:/api/x=closed", "POST:/api/x=5020"}) {
        error.clear();
        EXPECT_FALSE(parse_fault(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(FaultSpec, reads_the_hang_and_close_kinds) {
    std::string error;
    auto hang = parse_fault("POST:/api/auth/login=hang", error);
    ASSERT_TRUE(hang) << error;
    EXPECT_EQ(hang->kind, Fault::Kind::Hang);
    EXPECT_EQ(hang->path, "/api/auth/login");
    auto close = parse_fault("*:/api/auth/me=close", error);
    ASSERT_TRUE(close) << error;
    EXPECT_EQ(close->kind, Fault::Kind::Close);
    EXPECT_EQ(close->method, "*");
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

// An account signed up on a normal service, which is then started again with faults staged.
class FaultTest : public CloudTest {
  protected:
    void stage(std::initializer_list<const char*> specs) {
        token_ = sign_up();
        stop_server();
        for (const char* spec : specs) {
            std::string error;
            auto fault = parse_fault(spec, error);
            ASSERT_TRUE(fault) << error;
            faults_.push_back(*fault);
        }
        start_server();
    }
    std::string token_;
};

class StagedFaultTest : public FaultTest {
  protected:
    void SetUp() override {
        CloudTest::SetUp();
        stage({"POST:/api/diagnosis/=502"});
    }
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

// The hang and close kinds stage a network, not a service: the caller gets no answer at all.
class SilentFaultTest : public FaultTest {
  protected:
    void SetUp() override {
        CloudTest::SetUp();
        stage({"POST:/api/diagnosis/=hang", "GET:/api/auth/me=close"});
    }

    // Sent on a client of its own, since going without an answer is what is tested.
    httplib::Result diagnose(httplib::Client& client) {
        return client.Post("/api/diagnosis/", {{"Authorization", "Bearer " + token_}},
                           liver_qi_intake().dump(), "application/json");
    }
};

TEST_F(SilentFaultTest,
       a_hanging_route_never_answers_does_no_work_and_lets_go_when_the_caller_does) {
    double before = balance(token_);
    httplib::Client caller("127.0.0.1", port_);
    caller.set_read_timeout(1, 0);
    auto started = std::chrono::steady_clock::now();
    auto res = diagnose(caller);
    EXPECT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::Read);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));

    // Each held connection is let go when its caller gives up: more callers than the service has
    // workers still leave one free for the rest.
    caller.set_read_timeout(0, 200'000);
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(diagnose(caller));

    // The rest of the service answers, nothing was charged, and no diagnosis is on record.
    EXPECT_DOUBLE_EQ(balance(token_), before);
    EXPECT_TRUE(body_of(get("/api/billing/transactions?type=diagnosis", token_)).empty());
    auto preflight = client_->Options("/api/diagnosis/");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
}

TEST_F(SilentFaultTest, a_stop_ends_a_hanging_request_still_waited_for) {
    httplib::Client waiting("127.0.0.1", port_);
    waiting.set_read_timeout(60, 0);
    auto answer = std::async(std::launch::async, [&] { return diagnose(waiting); });
    // Until the request is in, a stop would merely refuse it.
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    auto stopping = std::chrono::steady_clock::now();
    stop_server();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_FALSE(answer.get());
}

TEST_F(SilentFaultTest, a_closing_route_drops_the_connection_without_an_answer) {
    httplib::Client caller("127.0.0.1", port_);
    auto res = caller.Get("/api/auth/me", {{"Authorization", "Bearer " + token_}});
    EXPECT_FALSE(res);
    // The connection, not the service, failed: other routes still answer, the token still signs in.
    EXPECT_DOUBLE_EQ(balance(token_), 10.0);
}

}  // namespace
}  // namespace velmora::cloud::testing
