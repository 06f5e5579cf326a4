#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server.h"

namespace velmora::cloud::testing {

using nlohmann::json;

// A stand-in service on a free loopback port, over a fresh data folder and the test seed data
// (the fixtures beside this file plus the service's own rule and glossary files). Its clock
// reads `now`, which tests may move.
class CloudTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void start_server();
    void stop_server();

    // Registers an account and signs it in; answers the bearer token.
    std::string sign_up(const std::string& email = "doc@example.com",
                        const std::string& password = "correct horse");

    httplib::Result get(const std::string& path, const std::string& token = "");
    httplib::Result post(const std::string& path, const json& body, const std::string& token = "");
    httplib::Result post_text(const std::string& path, const std::string& body,
                              const std::string& token = "");
    double balance(const std::string& token);

    void set_now(const std::string& utc);  // "YYYY-MM-DDTHH:MM:SS"

    static json body_of(const httplib::Result& result);

    std::filesystem::path root_;
    std::filesystem::path data_dir_;
    std::filesystem::path seed_dir_;
    std::atomic<std::int64_t> now_seconds_{0};  // 0: the real clock
    std::vector<Fault> faults_;                 // staged on the next start_server
    std::unique_ptr<CloudServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = 0;
};

// Percent-encodes every byte but the unreserved ones, for query values.
std::string encode(const std::string& text);

// A PNG picture whose pixel at (x, y) has the colour `rgb(x, y)`.
std::string png(int width, int height,
                const std::function<std::array<unsigned char, 3>(int x, int y)>& rgb);

// The intake most tests diagnose: a clear liver qi stagnation.
json liver_qi_intake();

}  // namespace velmora::cloud::testing
