#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace velmora {

// The channel on which the clinic server tells every seat that a practice's records changed;
// the message is the name of the practice's schema. A macro, for the migrations' SQL texts.
#define VELMORA_CHANGES_CHANNEL "velmora_changes"
inline constexpr const char* kChangesChannel = VELMORA_CHANGES_CHANNEL;
// How the listening session names itself to the server's administrators.
inline constexpr const char* kListenerName = "velmora change listener";

// Hears, on a connection of its own, the writes that any seat (or a command line) commits to the
// clinic server's practice, so that a window can refresh what it shows without polling tables.
class ServerChanges {
  public:
    // `password`, when given, wins over one the connection string carries.
    ServerChanges(std::string conninfo, std::optional<std::string> password);
    ~ServerChanges();  // stops listening and joins the thread
    ServerChanges(const ServerChanges&) = delete;
    ServerChanges& operator=(const ServerChanges&) = delete;

    // A number that moves with every change heard; nothing while no one is listening (before
    // the first connection, or while the server is away), when changes may go unheard.
    std::optional<std::int64_t> count() const;

  private:
    void run(const std::stop_token& stop);

    std::string conninfo_;
    std::optional<std::string> password_;
    std::atomic<std::int64_t> count_{-1};  // -1: not listening
    std::jthread thread_;
};

}  // namespace velmora
