#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "account_store.h"
#include "faults.h"

namespace httplib {
class Server;
}

namespace velmora::cloud {

class ReferenceData;
class DiagnosisEngine;
class ReportRefiner;

struct ServerOptions {
    std::filesystem::path data_dir;  // holds the account database; created when missing
    std::filesystem::path seed_dir = VELMORA_CLOUD_SEED_DIR;
    Clock clock = [] { return std::chrono::system_clock::now(); };
    std::vector<Fault> faults;  // staged failures, for tests only; none by default
};

// The stand-in cloud service: every endpoint of the desktop's cloud client under /api, on a
// loopback port, answering the origin of the desktop's web view.
class CloudServer {
  public:
    // Reads the seed data and opens the account database; throws when either fails.
    explicit CloudServer(const ServerOptions& options);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Binds 127.0.0.1 on `port` (0: any free port) and answers the port bound; throws when the
    // port cannot be had.
    int bind(int port);
    // Serves until `stop`.
    void run();
    void stop();
    // True from the moment `run` accepts connections until it returns.
    bool running() const;

  private:
    void add_routes();

    std::unique_ptr<AccountStore> accounts_;
    std::unique_ptr<ReferenceData> reference_;
    std::unique_ptr<DiagnosisEngine> engine_;
    std::unique_ptr<ReportRefiner> refiner_;
    std::unique_ptr<httplib::Server> http_;
    std::vector<Fault> faults_;
    std::atomic<bool> stopping_{false};
};

}  // namespace velmora::cloud
