#pragma once

#include <optional>
#include <string>

namespace velmora {

// This seat's password for the clinic server, in the desktop's Secret Service: one entry per
// server, with the attributes service = <application identifier>, account = "clinic_server" and
// server = the server's key (user@host:port/name), so that a password is never handed to a
// server other than the one it was kept for. It is never written to a file or a log.
class ServerPassword {
  public:
    explicit ServerPassword(std::string service);

    // Throws std::runtime_error when no Secret Service keeps it: a seat that cannot keep its
    // password would fail at its next start.
    void store(const std::string& server, const std::string& password);
    // Nothing when none is kept or no Secret Service answers (one line on standard error says
    // so; a server on this computer may need none).
    std::optional<std::string> lookup(const std::string& server);
    // Forgets the passwords of every server; throws when the Secret Service fails.
    void clear();

  private:
    std::string service_;
};

}  // namespace velmora
