/*
 * Checks the rules that hold across the service's routes, whatever they compute: bearer tokens,
 * cross-origin headers, and the statuses 401, 404 and 422 with a readable detail. Most tests run
 * one check over a list of paths or bodies, so a new route is covered by adding it to the right
 * list. Requests meant to reach body or query checks carry a valid token, since a missing one
 * would be answered with 401 first.
 */
#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

using ProtocolTest = CloudTest;

struct Endpoint {
    const char* method;
    const char* path;
};

// Routes that must refuse a caller without a known token. Register and login are left out because
// a caller has no token yet when using them.
const std::vector<Endpoint> kProtectedEndpoints{
    {"GET", "/api/auth/me"},
    {"POST", "/api/diagnosis/"},
    {"POST", "/api/tongue-analysis/"},
    {"POST", "/api/translation/report"},
    {"POST", "/api/search/"},
    {"GET", "/api/billing/balance"},
    {"GET", "/api/billing/transactions?limit=20"},
    {"GET", "/api/billing/transactions/export"},
    {"GET", "/api/herbs/?"},
    {"GET", "/api/formulas/?"},
    {"GET", "/api/acupoints/?lang=en"},
    {"GET", "/api/acupoints/meridians/list"},
    {"POST", "/api/formulas/compare"},
    {"GET", "/api/classics/search?q=x&limit=10"},
    {"GET", "/api/analytics/summary"},
    {"GET", "/api/insurers/?"},
    {"GET", "/api/insurers/ins-aetna"},
    {"GET", "/api/insurers/ins-aetna/plans"},
    {"GET", "/api/insurers/plans/plan-aetna-ppo"},
    {"POST", "/api/letters/generate"},
};

TEST_F(ProtocolTest, protected_endpoints_refuse_missing_and_unknown_tokens) {
    std::string unknown(64, 'a');
    for (const auto& endpoint : kProtectedEndpoints) {
        // The empty string tries the route without a usable token, the other with one that was
        // never handed out.
        for (const std::string& token : {std::string(), unknown}) {
            // The same diagnosis intake goes to all the POST routes, even those that expect a
            // photo or a search query. The answer must still be 401, so the token has to be
            // checked before the body; a route that validates first would answer 422 here.
            auto res = std::string(endpoint.method) == "GET"
                           ? get(endpoint.path, token)
                           : post(endpoint.path, liver_qi_intake(), token);
            ASSERT_TRUE(res) << endpoint.path;
            EXPECT_EQ(res->status, 401) << endpoint.path;
            EXPECT_FALSE(body_of(res)["detail"].get<std::string>().empty()) << endpoint.path;
            EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
        }
    }
    // The export's address carries the token in its query; a wrong one is refused too.
    EXPECT_EQ(get("/api/billing/transactions/export?token=" + unknown)->status, 401);
}

TEST_F(ProtocolTest, preflight_allows_the_desktop_origin_with_its_headers) {
    httplib::Headers headers{{"Origin", "velmora://localhost"},
                             {"Access-Control-Request-Method", "POST"},
                             {"Access-Control-Request-Headers", "authorization, content-type"}};
    // Browsers send a preflight without credentials, so the request carries no token and must
    // still succeed, even for a route that is otherwise protected or an id that may not exist.
    for (const char* path : {"/api/diagnosis/", "/api/auth/login", "/api/insurers/plans/x"}) {
        auto res = client_->Options(path, headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 204) << path;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "velmora://localhost");
        std::string allowed_headers = res->get_header_value("Access-Control-Allow-Headers");
        EXPECT_NE(allowed_headers.find("Authorization"), std::string::npos);
        EXPECT_NE(allowed_headers.find("Content-Type"), std::string::npos);
        EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("POST"),
                  std::string::npos);
    }
}

TEST_F(ProtocolTest, answers_and_refusals_carry_the_allowed_origin) {
    std::string token = sign_up();
    httplib::Headers headers{{"Origin", "velmora://localhost"}};
    EXPECT_EQ(client_
                  ->Get("/api/herbs/?",
                        {{"Origin", "velmora://localhost"}, {"Authorization", "Bearer " + token}})
                  ->get_header_value("Access-Control-Allow-Origin"),
              "velmora://localhost");
    // A web page can read a cross-origin answer only if it carries this header, so a 401 without
    // it would look like a network failure instead of a refused sign-in.
    auto refused = client_->Get("/api/auth/me", headers);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "velmora://localhost");
}

TEST_F(ProtocolTest, unknown_paths_answer_404_with_a_detail) {
    // Sent without a token: an unknown path is 404, not 401.
    auto res = get("/api/no-such-thing");
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(body_of(res)["detail"], "Not Found");
}

TEST_F(ProtocolTest, malformed_or_incomplete_bodies_answer_422_and_the_service_lives_on) {
    std::string token = sign_up();
    const std::vector<std::string> endpoints{"/api/auth/register",   "/api/auth/login",
                                             "/api/diagnosis/",      "/api/translation/report",
                                             "/api/search/",         "/api/formulas/compare",
                                             "/api/letters/generate"};
    for (const auto& path : endpoints) {
        // Covers text that is not JSON, JSON of the wrong shape (a list and a string), an object
        // without its required fields, and no body at all. They are sent with post_text because a
        // json value could not hold the broken ones.
        for (const char* body : {"{not json", "[1, 2]", "{}", "\"text\"", ""}) {
            auto res = post_text(path, body, token);
            ASSERT_TRUE(res) << path << " " << body;
            EXPECT_EQ(res->status, 422) << path << " " << body;
            EXPECT_FALSE(body_of(res)["detail"].get<std::string>().empty()) << path;
        }
    }
    // After 35 bad requests, seven paths with five bodies each, the same token must still be
    // answered normally.
    EXPECT_EQ(get("/api/auth/me", token)->status, 200);
}

TEST_F(ProtocolTest, fields_of_the_wrong_type_answer_422) {
    std::string token = sign_up();
    // Starts from a complete intake and replaces one field, so a 422 can only come from that
    // field.
    auto with = [](const char* key, json value) {
        json body = liver_qi_intake();
        body[key] = std::move(value);
        return body;
    };
    // Values are not converted to fit: "yes" is no boolean and "forty" no number. A list of the
    // right kind is refused too when an entry is not text, as with the 1 in symptoms.
    for (const auto& body :
         {with("symptoms", "胁胀"), with("symptoms", json::array({1})), with("tongue", "红"),
          with("pulse", json::array()), with("is_pregnant", "yes"), with("age", "forty"),
          with("allergies", "当归"), with("chief_complaint", 5)}) {
        auto res = post("/api/diagnosis/", body, token);
        EXPECT_EQ(res->status, 422) << body.dump();
    }
    // Query values are checked for range as well as form: a limit of 0 and a negative offset are
    // numbers but refused, and 2025-13-01 looks like a date but has no such month.
    for (const char* query :
         {"limit=abc", "limit=0", "offset=-1", "start_date=2025-13-01", "end_date=yesterday"}) {
        EXPECT_EQ(get(std::string("/api/billing/transactions?") + query, token)->status, 422)
            << query;
    }
}

}  // namespace
}  // namespace velmora::cloud::testing
