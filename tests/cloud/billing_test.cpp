/*
 * Checks the credit ledger from outside, over HTTP: what a paid call takes, what stays free, how a
 * new month adds credits, and how rows are filtered and exported. The usual path is to sign up an
 * account, which starts with 10 credits, make calls, and then compare the balance with the
 * transaction rows. Tests that depend on dates move the server's clock with set_now before signing
 * up, because the first grant is stamped with that clock.
 */
#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

using BillingTest = CloudTest;

// The cheapest paid request, at half a credit, which lets tests reach balances such as 0.5. Only
// one of the four note fields has text, and that is enough to be accepted.
json soap_request() {
    return {{"report_type", "soap"},
            {"payload", {{"soapS", "头痛"}, {"soapO", ""}, {"soapA", ""}, {"soapP", ""}}}};
}

// The code lists are sent empty on purpose. json::array() is spelled out because bare braces would
// not give an empty JSON array.
json letter_request() {
    return {{"letter_type", "prior_auth"},      {"patient_name", "Mei Chen"},
            {"diagnosis_codes", json::array()}, {"cpt_codes", json::array()},
            {"sessions_requested", 12},         {"treatment_frequency", "2x/week for 6 weeks"}};
}

// One flat colour is enough here: these tests need a picture the service can decode, not one with
// a meaningful result.
std::string small_png() {
    return png(8, 8, [](int, int) { return std::array<unsigned char, 3>{200, 150, 150}; });
}

TEST_F(BillingTest, a_new_account_starts_with_its_monthly_grant_on_the_ledger) {
    std::string token = sign_up();
    json rows = body_of(get("/api/billing/transactions?limit=20", token));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["type"], "monthly_grant");
    EXPECT_DOUBLE_EQ(rows[0]["amount"].get<double>(), 10.0);
    EXPECT_DOUBLE_EQ(rows[0]["balance_after"].get<double>(), 10.0);
    EXPECT_FALSE(rows[0]["description"].get<std::string>().empty());
    EXPECT_FALSE(rows[0]["created_at"].get<std::string>().empty());
    EXPECT_TRUE(rows[0].contains("id"));
    json balance = body_of(get("/api/billing/balance", token));
    EXPECT_DOUBLE_EQ(balance["balance"].get<double>(), 10.0);
    EXPECT_EQ(balance["tier"], "free");
}

TEST_F(BillingTest, each_ai_service_charges_its_price_and_searches_are_free) {
    std::string token = sign_up();
    struct Case {
        std::function<httplib::Result()> call;
        // Null marks a free call, which must leave the ledger as it was.
        const char* type;
        double cost;
    };
    // The calls are wrapped in lambdas so that the loop can read balance and ledger just before
    // each one runs. The paid ones cost 1 + 0.5 + 1 + 1 = 3.5 of the 10 credits, so none is
    // refused for lack of credit.
    std::vector<Case> cases{
        {[&] { return post("/api/diagnosis/", liver_qi_intake(), token); }, "diagnosis", 1.0},
        {[&] { return post("/api/translation/report", soap_request(), token); }, "translation",
         0.5},
        {[&] { return post("/api/letters/generate", letter_request(), token); }, "letter", 1.0},
        {[&] {
             // post() sends JSON only, so the multipart upload goes through client_ directly and
             // has to build its own bearer header.
             httplib::MultipartFormDataItems items{
                 {"image", small_png(), "tongue.png", "image/png"}};
             return client_->Post("/api/tongue-analysis/", {{"Authorization", "Bearer " + token}},
                                  items);
         },
         "tongue_analysis", 1.0},
        {[&] { return get("/api/herbs/?q=黄芪", token); }, nullptr, 0.0},
        {[&] { return get("/api/classics/search?q=失眠", token); }, nullptr, 0.0},
        {[&] {
             return post("/api/search/", {{"query", "失眠"}, {"top_k", 3}}, token);
         },
         nullptr, 0.0},
        {[&] {
             return post("/api/formulas/compare",
                         {{"formula_a", "小柴胡汤"}, {"formula_b", "大柴胡汤"}}, token);
         },
         nullptr, 0.0},
    };
    auto ledger_size = [&] {
        return body_of(get("/api/billing/transactions?limit=1000", token)).size();
    };
    for (const auto& c : cases) {
        double before = balance(token);
        size_t rows = ledger_size();
        auto res = c.call();
        ASSERT_EQ(res->status, 200) << res->body;
        EXPECT_DOUBLE_EQ(balance(token), before - c.cost);
        EXPECT_EQ(ledger_size(), rows + (c.type ? 1 : 0));
        // A free call adds no row, so the newest row would belong to an earlier charge.
        if (!c.type) continue;
        // Rows come newest first, so a limit of one picks the charge just made. Its amount is
        // negative, and balance_after must agree with the balance endpoint.
        json latest = body_of(get("/api/billing/transactions?limit=1", token))[0];
        EXPECT_EQ(latest["type"], c.type);
        EXPECT_DOUBLE_EQ(latest["amount"].get<double>(), -c.cost);
        EXPECT_DOUBLE_EQ(latest["balance_after"].get<double>(), before - c.cost);
    }
}

TEST_F(BillingTest, a_charge_the_balance_cannot_cover_answers_402_and_takes_nothing) {
    std::string token = sign_up();
    // Nine diagnoses at 1 credit and one translation at 0.5 bring the 10 credits down to 0.5, too
    // little for a diagnosis or a letter but just enough for one more translation.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    ASSERT_EQ(post("/api/translation/report", soap_request(), token)->status, 200);
    ASSERT_DOUBLE_EQ(balance(token), 0.5);

    for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
             {"/api/diagnosis/", liver_qi_intake()}, {"/api/letters/generate", letter_request()}}) {
        auto refused = post(path, body, token);
        EXPECT_EQ(refused->status, 402) << path;
        EXPECT_NE(body_of(refused)["detail"].get<std::string>().find("Insufficient credits"),
                  std::string::npos);
    }
    EXPECT_DOUBLE_EQ(balance(token), 0.5);
    // A charge equal to the balance still goes through; the next one, at a balance of zero, does
    // not.
    EXPECT_EQ(post("/api/translation/report", soap_request(), token)->status, 200);
    EXPECT_DOUBLE_EQ(balance(token), 0.0);
    EXPECT_EQ(post("/api/translation/report", soap_request(), token)->status, 402);
    // One grant, nine diagnoses and two translations make 12 rows; the three refused calls leave
    // none.
    EXPECT_EQ(body_of(get("/api/billing/transactions?limit=100", token)).size(), 12u);
}

TEST_F(BillingTest, failed_work_is_not_charged) {
    std::string token = sign_up();
    json no_complaint = liver_qi_intake();
    no_complaint.erase("chief_complaint");
    json bad_letter = letter_request();
    bad_letter["letter_type"] = "thank_you";
    json bad_report = soap_request();
    bad_report["report_type"] = "superbill";
    // The part claims to be a PNG but holds plain text, so the declared type alone must not be
    // enough.
    httplib::MultipartFormDataItems not_a_picture{{"image", "plain text", "a.png", "image/png"}};
    // A real picture under the wrong field name, so the refusal is about the missing "image" part.
    httplib::MultipartFormDataItems no_image{{"photo", small_png(), "a.png", "image/png"}};
    httplib::Headers auth{{"Authorization", "Bearer " + token}};

    EXPECT_EQ(post("/api/diagnosis/", no_complaint, token)->status, 422);
    EXPECT_EQ(post("/api/letters/generate", bad_letter, token)->status, 422);
    EXPECT_EQ(post("/api/translation/report", bad_report, token)->status, 422);
    EXPECT_EQ(client_->Post("/api/tongue-analysis/", auth, not_a_picture)->status, 422);
    EXPECT_EQ(client_->Post("/api/tongue-analysis/", auth, no_image)->status, 422);
    EXPECT_DOUBLE_EQ(balance(token), 10.0);
    // Only the grant is there: failed work leaves no row at all, not even a charge with a matching
    // refund.
    EXPECT_EQ(body_of(get("/api/billing/transactions", token)).size(), 1u);
}

TEST_F(BillingTest, concurrent_charges_never_overspend) {
    std::string token = sign_up();
    std::atomic<int> accepted{0}, refused{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 16; ++i) {
        callers.emplace_back([&] {
            // Each thread uses its own client so that the requests can overlap. It also avoids
            // post(), which throws when there is no answer; an exception leaving a thread would
            // end the whole test program. Here a missing answer counts as refused.
            httplib::Client client("127.0.0.1", port_);
            auto res = client.Post("/api/diagnosis/", {{"Authorization", "Bearer " + token}},
                                   liver_qi_intake().dump(), "application/json");
            (res && res->status == 200 ? accepted : refused)++;
        });
    }
    // The threads write to locals captured by reference, so they must be joined before the
    // counters are read and before the test returns.
    for (auto& caller : callers) caller.join();
    // Ten credits pay for ten diagnoses at 1 credit. If two calls could both pass the check on the
    // same last credit, more than ten would be accepted.
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(refused, 6);
    EXPECT_DOUBLE_EQ(balance(token), 0.0);
}

TEST_F(BillingTest, a_new_month_brings_one_more_grant) {
    set_now("2025-01-10T08:00:00");
    std::string token = sign_up();
    ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    // The last minute of January still belongs to the month already granted: 10 - 1 = 9.
    set_now("2025-01-31T23:59:00");
    EXPECT_DOUBLE_EQ(balance(token), 9.0);
    set_now("2025-02-01T00:01:00");
    // The new grant is added to what was left, 9 + 10 = 19, and the second read in the same month
    // must not add another.
    EXPECT_DOUBLE_EQ(balance(token), 19.0);
    EXPECT_DOUBLE_EQ(balance(token), 19.0);
    json grants = body_of(get("/api/billing/transactions?type=monthly_grant", token));
    ASSERT_EQ(grants.size(), 2u);
    // The grant carries the time of the first call in the new month, not midnight on the first.
    EXPECT_EQ(grants[0]["created_at"], "2025-02-01T00:01:00+00:00");
}

TEST_F(BillingTest, transactions_filter_by_type_dates_and_page) {
    set_now("2025-01-10T08:00:00");
    std::string token = sign_up();
    set_now("2025-02-05T09:00:00");
    ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    set_now("2025-02-06T09:00:00");
    ASSERT_EQ(post("/api/translation/report", soap_request(), token)->status, 200);
    // The clock stands still between these two calls, so both rows have the same time; the later
    // one must still be listed first.
    ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    // Ledger, newest first: diagnosis 02-06, translation 02-06, diagnosis 02-05,
    // grant 02-05 (February's, given on the first call that month), grant 01-10.

    auto types_of = [&](const std::string& query) {
        std::vector<std::string> types;
        // Shortens a row to its type and month-day: characters 5 to 9 of "2025-02-06T09:00:00" are
        // "02-06".
        for (const auto& row : body_of(get("/api/billing/transactions?" + query, token)))
            types.push_back(row["type"].get<std::string>() + "@" +
                            row["created_at"].get<std::string>().substr(5, 5));
        return types;
    };
    using V = std::vector<std::string>;
    // The comma may come encoded, as here, or plain, as in the next query. A type without rows,
    // such as search, simply adds nothing.
    EXPECT_EQ(types_of("type=diagnosis%2Csearch"), (V{"diagnosis@02-06", "diagnosis@02-05"}));
    EXPECT_EQ(types_of("type=monthly_grant,purchase,admin_grant,refund"),
              (V{"monthly_grant@02-05", "monthly_grant@01-10"}));
    EXPECT_EQ(types_of("start_date=2025-02-06"), (V{"diagnosis@02-06", "translation@02-06"}));
    EXPECT_EQ(types_of("end_date=2025-01-31"), (V{"monthly_grant@01-10"}));
    // Both dates are inclusive and cover the whole day: the row from 09:00 is found with the same
    // day at both ends. The type filter drops the grant made that day.
    EXPECT_EQ(types_of("start_date=2025-02-05&end_date=2025-02-05&type=diagnosis"),
              (V{"diagnosis@02-05"}));
    // The offset counts from the newest row, so this skips the diagnosis of 02-06 and takes the
    // next two.
    EXPECT_EQ(types_of("limit=2&offset=1"), (V{"translation@02-06", "diagnosis@02-05"}));
    // There are five rows, so an offset of 5 lies just past the end and gives an empty list, not
    // an error.
    EXPECT_EQ(types_of("limit=20&offset=5"), V{});
}

TEST_F(BillingTest, export_writes_the_period_s_charges_as_csv) {
    set_now("2025-03-01T10:00:00");
    std::string token = sign_up();
    set_now("2025-03-05T23:30:00");
    ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    set_now("2025-04-02T08:15:00");
    ASSERT_EQ(post("/api/translation/report", soap_request(), token)->status, 200);

    // No header is sent here; the token in the query is the only sign-in.
    auto res = client_->Get(
        "/api/billing/transactions/export?start_date=2025-03-01&end_date=2025-03-31&token=" +
        token);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(res->get_header_value("Content-Disposition"),
              "attachment; filename=\"usage_2025-03-01_2025-03-31.csv\"");
    // The grant of 1 March lies within the period but is left out, since only charges are
    // exported. The last row has no line break after it.
    EXPECT_EQ(res->body,
              "\"Date\",\"Time\",\"Type\",\"Amount\",\"Balance After\",\"Description\"\n"
              "\"2025-03-05\",\"23:30\",\"diagnosis\",\"-1.00\",\"9.00\","
              "\"AI diagnosis: Liver Qi Stagnation\"");

    // The bearer header works as well as the query.
    auto by_header = get("/api/billing/transactions/export?start_date=2025-04-01", token);
    ASSERT_EQ(by_header->status, 200);
    // The first call in April brought another 10 credits, so the balance after the translation is
    // 9 + 10 - 0.5 = 18.50.
    EXPECT_NE(by_header->body.find("\"translation\",\"-0.50\",\"18.50\""), std::string::npos)
        << by_header->body;
}

}  // namespace
}  // namespace velmora::cloud::testing
