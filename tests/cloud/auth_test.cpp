/*
 * Drives the account endpoints of a live server over HTTP: registering, signing in and reading the
 * record behind a bearer token. CloudTest gives each test its own server over an empty data
 * folder, so an address used in one test is free again in the next. Two tests look past the HTTP
 * answers: one opens the server's database file, the other restarts the server over the same
 * folder.
 */
#include <sqlite3.h>

#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

using AuthTest = CloudTest;

TEST_F(AuthTest, registered_account_signs_in_and_reads_its_record) {
    auto registered =
        post("/api/auth/register",
             {{"email", "Lin@Example.com"}, {"password", "12345678"}, {"name", "Dr. Lin"}});
    ASSERT_EQ(registered->status, 201);
    // Registered in mixed case, signed in with lower case: both must be reduced to one form, and
    // the record read below holds the lower-case one.
    auto login = post("/api/auth/login", {{"email", "lin@example.com"}, {"password", "12345678"}});
    ASSERT_EQ(login->status, 200);
    std::string token = body_of(login)["access_token"];
    EXPECT_EQ(token.size(), 64u);  // 256 bits as hex

    json me = body_of(get("/api/auth/me", token));
    EXPECT_EQ(me["name"], "Dr. Lin");
    EXPECT_EQ(me["email"], "lin@example.com");
    EXPECT_EQ(me["is_verified"], false);
    EXPECT_EQ(me["tier"], "free");
    EXPECT_DOUBLE_EQ(me["balance"].get<double>(), 10.0);
}

TEST_F(AuthTest, registration_refusals_name_the_problem) {
    sign_up("taken@example.com");
    struct Case {
        json body;
        int status;
        const char* detail_part;
    };
    // Each body is wrong in one way only, so the status and detail can be pinned to that fault.
    // The password sent as a number has eight digits, yet it is refused rather than read as text.
    std::vector<Case> cases{
        {{{"email", "TAKEN@example.com"}, {"password", "12345678"}, {"name", "X"}}, 409, "already"},
        {{{"email", "new@example.com"}, {"password", "1234567"}, {"name", "X"}}, 422, "8"},
        // Seven characters of three bytes each are still seven characters.
        {{{"email", "new@example.com"}, {"password", "密码密码密码密"}, {"name", "X"}}, 422, "8"},
        {{{"email", "not-an-address"}, {"password", "12345678"}, {"name", "X"}}, 422, "email"},
        {{{"email", "new@example.com"}, {"password", "12345678"}, {"name", "  "}}, 422, "name"},
        {{{"password", "12345678"}, {"name", "X"}}, 422, "email"},
        {{{"email", "new@example.com"}, {"password", 12345678}, {"name", "X"}}, 422, "password"},
    };
    for (const auto& c : cases) {
        auto res = post("/api/auth/register", c.body);
        EXPECT_EQ(res->status, c.status) << c.body.dump();
        EXPECT_NE(body_of(res)["detail"].get<std::string>().find(c.detail_part), std::string::npos)
            << res->body;
    }
    // Eight characters in 24 bytes are enough. The seven-character case above has 21 bytes, which
    // a limit counted in bytes would have let through.
    auto eight_chinese =
        post("/api/auth/register",
             {{"email", "zh@example.com"}, {"password", "密码密码密码密码"}, {"name", "林"}});
    EXPECT_EQ(eight_chinese->status, 201);
}

TEST_F(AuthTest, wrong_password_and_unknown_email_are_refused_alike) {
    sign_up("doc@example.com", "right password");
    // One status and one text for both cases keep the answer from telling whether an address has
    // an account.
    for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
             {"doc@example.com", "wrong password"}, {"nobody@example.com", "right password"}}) {
        auto res = post("/api/auth/login", {{"email", email}, {"password", password}});
        EXPECT_EQ(res->status, 401);
        EXPECT_EQ(body_of(res)["detail"], "Incorrect email or password");
    }
}

TEST_F(AuthTest, every_login_gets_its_own_working_token) {
    std::string first = sign_up();
    // These are the defaults of sign_up, so this is a second login to the same account, and it
    // must not end the first token.
    auto again =
        post("/api/auth/login", {{"email", "doc@example.com"}, {"password", "correct horse"}});
    std::string second = body_of(again)["access_token"];
    EXPECT_NE(first, second);
    EXPECT_EQ(get("/api/auth/me", first)->status, 200);
    EXPECT_EQ(get("/api/auth/me", second)->status, 200);
}

TEST_F(AuthTest, database_keeps_neither_password_nor_token_in_clear) {
    std::string token = sign_up("doc@example.com", "correct horse");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data_dir_ / "cloud.db").c_str(), &db), SQLITE_OK);
    // Password hashes go in before token digests; the check for a prefix at position 0 relies on
    // that order.
    std::string dump;
    for (const char* sql :
         {"SELECT password_hash FROM accounts", "SELECT token_digest FROM tokens"}) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            dump += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) + std::string("\n");
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    EXPECT_EQ(dump.rfind("$argon2id$", 0), 0u) << dump;
    EXPECT_EQ(dump.find("correct horse"), std::string::npos);
    EXPECT_EQ(dump.find(token), std::string::npos);
}

TEST_F(AuthTest, accounts_and_tokens_survive_a_restart) {
    std::string token = sign_up();
    // The data folder outlives stop_server, so the new server can know the old token only from its
    // files.
    stop_server();
    start_server();
    EXPECT_EQ(get("/api/auth/me", token)->status, 200);
    auto login =
        post("/api/auth/login", {{"email", "doc@example.com"}, {"password", "correct horse"}});
    EXPECT_EQ(login->status, 200);
}

}  // namespace
}  // namespace velmora::cloud::testing
