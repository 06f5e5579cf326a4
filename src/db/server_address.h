#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora {

// Settings that would send the practice over the network without a verified TLS connection.
class ServerRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The "database" entry of the settings file: the clinic server a seat keeps its practice on.
// Its password is never part of it; the Secret Service keeps that.
struct ServerEntry {
    std::string host;  // a name, an address or a Unix socket folder
    std::optional<unsigned> port;
    std::string name;            // the database
    std::string user;            // the staff member's login
    std::string ca_certificate;  // the clinic's CA certificate file

    bool operator==(const ServerEntry&) const = default;
};

// {"host", "port", "name", "user", "caCertificate"}, absent texts as null. Reading throws
// std::runtime_error naming the field that is wrong.
nlohmann::json server_entry_json(const ServerEntry& entry);
ServerEntry read_server_entry(const nlohmann::json& entry);

// The entry of the settings file; nothing when the file or the entry is missing.
std::optional<ServerEntry> configured_server(const std::filesystem::path& settings_file);

// Writes the entry into the settings file (nothing removes it), keeping the file's other
// settings; the new file is complete before it is renamed into place.
void configure_server(const std::filesystem::path& settings_file,
                      const std::optional<ServerEntry>& entry);

// The entry as a libpq connection string. Throws ServerRefused when it names a server
// elsewhere without the clinic's CA certificate.
std::string entry_conninfo(const ServerEntry& entry);

// What names the server for its password in the Secret Service: "user@host:port/name".
std::string server_key(const ServerEntry& entry);

// Where a libpq connection string (or URI) leads, as an entry without a CA certificate; for
// showing only. Throws std::runtime_error when the text does not read.
ServerEntry describe_conninfo(const std::string& conninfo);

// The clinic server this seat keeps its practice on, as a libpq connection string:
// VELMORA_DATABASE_URL when it is set, else the "database" entry of the settings file; nothing
// for a practice kept in this computer's own file. Throws std::runtime_error when the entry is
// malformed, ServerRefused when it names a server elsewhere without the clinic's CA
// certificate.
std::optional<std::string> server_conninfo(const std::filesystem::path& settings_file);

// Whether VELMORA_DATABASE_URL names the server, winning over the settings file.
bool database_url_set();

// The server the settings name, for showing (VELMORA_DATABASE_URL's or the entry's); nothing
// for the file. Throws as server_conninfo does.
std::optional<ServerEntry> server_in_settings(const std::filesystem::path& settings_file);

// Refuses, before any connection is tried, settings that would reach a host other than this
// computer (by name, address or the PGHOST/PGHOSTADDR defaults) with anything weaker than
// sslmode=verify-full. Throws ServerRefused saying why, std::runtime_error for a string that
// is not a connection string.
void require_verified_tls(const std::string& conninfo);

// What a failed connection means for the person at the seat, followed by the server's or
// libpq's own words (`detail`, libpq's message). The words that matter most come first: the
// password, the certificate, the server's whereabouts.
std::string connect_failure(std::string_view detail);

}  // namespace velmora
