#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// Settings that would send the practice over the network without a verified TLS connection.
class ServerRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The clinic server this seat keeps its practice on, as a libpq connection string:
// VELMORA_DATABASE_URL when it is set, else the "database" entry of the settings file
// ({"host", "port", "name", "user", "caCertificate"}); nothing for a practice kept in this
// computer's own file. Throws std::runtime_error when the entry is malformed, ServerRefused
// when it names a server elsewhere without the clinic's CA certificate.
std::optional<std::string> server_conninfo(const std::filesystem::path& settings_file);

// Refuses, before any connection is tried, settings that would reach a host other than this
// computer (by name, address or the PGHOST/PGHOSTADDR defaults) with anything weaker than
// sslmode=verify-full. Throws ServerRefused saying why, std::runtime_error for a string that
// is not a connection string.
void require_verified_tls(const std::string& conninfo);

}  // namespace velmora
