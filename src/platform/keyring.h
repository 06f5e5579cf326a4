#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// No Secret Service answered (none running, or the keyring refused); the message is its reason.
class KeyringUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One entry of the desktop's Secret Service, found by its attributes service = `service` and
// account = `account` only, so the entry is found whichever tool wrote it. Every call throws
// KeyringUnavailable when the Secret Service cannot be reached. Safe to call from any thread.
class KeyringEntry {
  public:
    KeyringEntry(std::string service, std::string account, std::string label);

    void store(const std::string& secret) const;
    std::optional<std::string> lookup() const;
    void clear() const;

  private:
    std::string service_;
    std::string account_;
    std::string label_;
};

}  // namespace velmora
