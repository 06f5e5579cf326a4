/*
 * Runs a CloudServer inside the test process and gives the tests their means of talking to it.
 * SetUp builds a private folder with seed data and calls start_server, which binds a port, runs
 * the server on its own thread and connects a client; stop_server undoes this but keeps the
 * folder, so a test can restart over the same data. The request helpers throw when no answer
 * arrives, so tests can read the status directly. The free functions at the end build request
 * data.
 */
#include "cloud_fixture.h"

#include <cctype>
#include <ctime>
#include <iomanip>
#include <sstream>

#include <stb_image_write.h>

namespace velmora::cloud::testing {

// The process id and test name keep tests that run in parallel out of each other's folders.
void CloudTest::SetUp() {
    root_ = std::filesystem::temp_directory_path() /
            ("velmora-cloud-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An aborted run may have left a folder of the same name, and copy_file fails on a target that
    // exists.
    std::filesystem::remove_all(root_);
    data_dir_ = root_ / "data";
    seed_dir_ = root_ / "seed";
    std::filesystem::create_directories(seed_dir_);
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_CLOUD_FIXTURES_DIR))
        std::filesystem::copy_file(entry.path(), seed_dir_ / entry.path().filename());
    // Neither name may also appear among the fixtures, because this second copy would then throw.
    for (const char* own : {"patterns.json", "glossary.json"})
        std::filesystem::copy_file(std::filesystem::path(VELMORA_CLOUD_SEED_DIR) / own,
                                   seed_dir_ / own);
    start_server();
}

void CloudTest::TearDown() {
    // The server must be down before its files are removed.
    stop_server();
    std::filesystem::remove_all(root_);
}

void CloudTest::start_server() {
    ServerOptions options;
    options.data_dir = data_dir_;
    options.seed_dir = seed_dir_;
    options.faults = faults_;
    // The clock is asked anew on each call, so set_now takes effect in a running server. Zero
    // stands for real time, which means the first second of 1970 cannot be set.
    options.clock = [this] {
        std::int64_t seconds = now_seconds_.load();
        return seconds == 0 ? std::chrono::system_clock::now()
                            : std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    };
    server_ = std::make_unique<CloudServer>(options);
    // Port 0 lets the system pick a free one. A restart may get a different port, which is why the
    // client is made anew below.
    port_ = server_->bind(0);
    thread_ = std::thread([this] { server_->run(); });
    // A stop that comes before the server loop has begun is lost and the join never returns.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server_->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // When this fails during SetUp, the test body is skipped but TearDown still runs.
    ASSERT_TRUE(server_->running()) << "the stand-in did not start serving";
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_url_encode(false);  // test paths come encoded, as a browser sends them
    // The library's five-second read limit is too short on a loaded build machine.
    client_->set_read_timeout(std::chrono::seconds(120));
    client_->set_write_timeout(std::chrono::seconds(120));
}

void CloudTest::stop_server() {
    // Lets TearDown follow a test that has already stopped the server.
    if (!server_) return;
    server_->stop();
    // The thread is still inside run() until the join returns, so the server may be destroyed only
    // after it.
    thread_.join();
    server_.reset();
}

std::string CloudTest::sign_up(const std::string& email, const std::string& password) {
    auto registered =
        post("/api/auth/register", {{"email", email}, {"password", password}, {"name", "Dr. Lin"}});
    // ASSERT macros work only in functions that return void, so EXPECT is used here and the helper
    // carries on after a failure.
    EXPECT_EQ(registered->status, 201) << registered->body;
    auto login = post("/api/auth/login", {{"email", email}, {"password", password}});
    EXPECT_EQ(login->status, 200) << login->body;
    return body_of(login)["access_token"];
}

namespace {
httplib::Headers auth(const std::string& token) {
    // An empty token sends no header at all, which makes the request a signed-out one.
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
}

// A request without an answer ends the test with the reason, rather than a crash on the empty
// result.
httplib::Result answered(httplib::Result result, const std::string& path) {
    // Only a missing response counts as a failure here; error statuses such as 401 or 402 are
    // returned for the test to check.
    if (!result)
        throw std::runtime_error(path + " got no answer: " + httplib::to_string(result.error()));
    return result;
}
}  // namespace

httplib::Result CloudTest::get(const std::string& path, const std::string& token) {
    return answered(client_->Get(path, auth(token)), path);
}

httplib::Result CloudTest::post(const std::string& path, const json& body,
                                const std::string& token) {
    return post_text(path, body.dump(), token);
}

// Takes the body as raw text, so a test can also send something that is not valid JSON.
httplib::Result CloudTest::post_text(const std::string& path, const std::string& body,
                                     const std::string& token) {
    return answered(client_->Post(path, auth(token), body, "application/json"), path);
}

double CloudTest::balance(const std::string& token) {
    return body_of(get("/api/billing/balance", token))["balance"];
}

void CloudTest::set_now(const std::string& utc) {
    std::tm parts{};
    std::istringstream(utc) >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%S");
    // timegm reads the fields as UTC, whatever the time zone of the machine.
    now_seconds_ = timegm(&parts);
}

json CloudTest::body_of(const httplib::Result& result) {
    if (!result) return json();
    // With exceptions turned off, text that is not JSON gives a discarded value instead of a
    // throw.
    return json::parse(result->body, nullptr, false);
}

std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would be invalid for isalnum and would index
    // outside the hex table. The byte E9, for example, gives 14 and 9, hence "%E9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string png(int width, int height,
                const std::function<std::array<unsigned char, 3>(int x, int y)>& rgb) {
    std::vector<unsigned char> pixels;
    // Rows run from top to bottom with three bytes per pixel, as the writer expects: an 8 by 8
    // picture has 192 bytes in rows of 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (unsigned char channel : rgb(x, y)) pixels.push_back(channel);
    std::string bytes;
    // The writer hands over its output through a plain function pointer, so the lambda captures
    // nothing and gets the string through the context argument.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data),
                                                       static_cast<size_t>(size));
        },
        &bytes, width, height, 3, pixels.data(), width * 3);
    return bytes;
}

json liver_qi_intake() {
    return {{"chief_complaint", "Irritability and hypochondriac distension for two months"},
            {"symptoms", {"胁胀", "叹气", "经前乳房胀"}},
            {"tongue", {{"color", "淡红"}, {"coating", "薄白"}, {"moisture", "适中"}}},
            {"pulse", {{"quality", "弦"}}},
            {"is_pregnant", false}};
}

}  // namespace velmora::cloud::testing
