#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/keyring.h"

namespace velmora {

// The cloud bearer token in the desktop's Secret Service: one entry labelled "tcm_token" with
// the attributes service = <application identifier> and account = "tcm_token". Where no Secret
// Service answers, the token lives in this object for the session only, and one line on
// standard error says so. Safe to call from any thread.
class SecretToken {
  public:
    explicit SecretToken(std::string service);

    void store(const std::string& token);
    std::optional<std::string> lookup();
    void clear();

  private:
    // After the first failure of the Secret Service the token stays in memory.
    void fall_back_to_memory(const char* failure);

    KeyringEntry entry_;
    std::mutex mutex_;
    bool in_memory_ = false;
    std::optional<std::string> memory_;
};

}  // namespace velmora
