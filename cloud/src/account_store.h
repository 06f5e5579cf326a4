#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace velmora::cloud {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Credit amounts are kept in hundredths so half-credit charges add up exactly.
using Cents = std::int64_t;
inline constexpr Cents kMonthlyGrant = 1000;

struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string name;
    std::string tier;
    bool is_verified = false;
    Cents balance = 0;
};

struct TransactionQuery {
    int limit = 50;
    int offset = 0;
    std::vector<std::string> types;                   // empty: every type
    std::optional<std::string> start_date, end_date;  // inclusive, YYYY-MM-DD (UTC)
    bool charges_only = false;
};

// Accounts, bearer tokens, the credit ledger and the diagnosis history, in one SQLite file.
// Safe to call from the server's worker threads: one lock guards the connection.
class AccountStore {
  public:
    AccountStore(const std::filesystem::path& file, Clock clock);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Refuses an e-mail already registered (409). The account starts with the monthly grant.
    Account create_account(const std::string& email, const std::string& name,
                           const std::string& password);
    // A new bearer token, or 401 for an unknown e-mail or a wrong password.
    std::string login(const std::string& email, const std::string& password);
    // The token's account (401 when unknown), topped up with the grant of a new month.
    Account authenticate(const std::string& token);

    // Takes `cost` off the balance and records the charge, or 402 when it cannot be covered.
    // Callers charge only once the work has succeeded, so failed work costs nothing.
    void charge(std::int64_t account_id, Cents cost, const std::string& type,
                const std::string& description);
    // Newest first.
    nlohmann::json transactions(std::int64_t account_id, const TransactionQuery& query);

    void record_diagnosis(std::int64_t account_id, const std::string& patient_key,
                          const std::string& pattern, const std::string& formula);
    // Counts over the account's own diagnoses, with the trend of the last twelve months.
    nlohmann::json analytics_summary(std::int64_t account_id);

    // Now, as the timestamps of records are written: RFC 3339 UTC.
    std::string timestamp() const;

  private:
    Account load_account(std::int64_t id);
    void grant_if_new_month(const Account& account);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    Clock clock_;
};

}  // namespace velmora::cloud
