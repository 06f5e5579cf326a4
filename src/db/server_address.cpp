/*
 * Works out which clinic server a seat uses and turns that choice into a libpq connection string,
 * from either VELMORA_DATABASE_URL or the "database" entry of the settings file. An entry travels
 * from JSON through read_server_entry into a ServerEntry and from there through entry_conninfo,
 * which demands a CA certificate for hosts elsewhere. A finished connection string takes the other
 * direction: it is parsed by libpq, either to be shown or to have its TLS mode checked. Nothing is
 * cached, so each call reads the environment or the file afresh. Failed connections are put into
 * plain words at the end.
 */
#include "db/server_address.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

// A value quoted for a key=value connection string.
std::string quoted(const std::string& value) {
    // Quotes and backslashes get a backslash in front, so O'Neil becomes 'O\'Neil' and a value
    // with spaces or quotes cannot end early and be read as further keywords.
    std::string out = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// Whether traffic to `host` (a name, an address or a socket folder) stays on this computer.
bool stays_here(std::string_view host) {
    if (host.empty() || host.front() == '/' || host.front() == '@') return true;  // Unix socket
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// The entries of a comma-separated list (libpq's way of naming several hosts).
std::vector<std::string> listed(std::string_view list) {
    std::vector<std::string> items;
    // There is always at least one entry: "a,b" gives "a" and "b", "a," gives "a" and an empty
    // one, and an empty list gives a single empty entry, which stays_here takes for the local
    // socket.
    for (std::size_t start = 0;;) {
        const auto comma = list.find(',', start);
        items.emplace_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// The settings file as JSON, keeping its keys in their order; null when it is missing or does
// not read.
nlohmann::ordered_json read_settings(const std::filesystem::path& settings_file) {
    std::error_code error;
    if (settings_file.empty() || !std::filesystem::is_regular_file(settings_file, error))
        return nullptr;
    std::ifstream in(settings_file, std::ios::binary);
    // The final false turns parse exceptions off: malformed text comes back as a discarded value,
    // which is not an object, so callers need only test is_object().
    return nlohmann::ordered_json::parse(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>(), nullptr, false);
}

// The keywords a connection string sets. Throws when it does not read.
std::map<std::string, std::string, std::less<>> parsed(const std::string& conninfo) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(conninfo.c_str(), &error), &PQconninfoFree);
    if (!options) {
        // The message is copied before PQfreemem releases it; libpq leaves the pointer null when
        // it ran out of memory.
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        throw std::runtime_error("The clinic server's connection settings cannot be read: " +
                                 message);
    }
    // PQconninfoParse fills in no defaults, so a keyword missing from this map is one the string
    // did not set. require_verified_tls relies on that to know when the environment applies.
    std::map<std::string, std::string, std::less<>> given;
    // The password is never copied out of libpq's own list.
    for (auto* option = options.get(); option->keyword; ++option)
        if (option->val && std::string_view(option->keyword) != "password")
            given[option->keyword] = option->val;
    return given;
}

}  // namespace

nlohmann::json server_entry_json(const ServerEntry& entry) {
    // Empty text is written as null, which read_server_entry turns back into empty text, so an
    // entry that names a host survives the round trip unchanged.
    const auto text = [](const std::string& value) {
        return value.empty() ? nlohmann::json() : nlohmann::json(value);
    };
    return {{"host", text(entry.host)},
            {"port", entry.port ? nlohmann::json(*entry.port) : nlohmann::json()},
            {"name", text(entry.name)},
            {"user", text(entry.user)},
            {"caCertificate", text(entry.ca_certificate)}};
}

ServerEntry read_server_entry(const nlohmann::json& entry) {
    if (!entry.is_object()) throw std::runtime_error("the clinic server's settings are no object");
    const auto text = [&](const char* key) -> std::string {
        const auto found = entry.find(key);
        // A missing key and an explicit null mean the same. Only the host is required; the other
        // fields may stay empty.
        if (found == entry.end() || found->is_null()) return {};
        if (!found->is_string())
            throw std::runtime_error(std::string("the clinic server's \"") + key +
                                     "\" in the settings is not text");
        return found->get<std::string>();
    };
    ServerEntry read{text("host"), std::nullopt, text("name"), text("user"), text("caCertificate")};
    if (read.host.empty())
        throw std::runtime_error("the clinic server in the settings names no host");
    if (const auto port = entry.find("port"); port != entry.end() && !port->is_null()) {
        // The number must be a JSON integer: "5432" in quotes, 5432.0, -1, 0 and 65536 are all
        // refused.
        if (!port->is_number_unsigned() || port->get<unsigned>() == 0 ||
            port->get<unsigned>() > 65535)
            throw std::runtime_error("the clinic server's \"port\" in the settings is no port");
        read.port = port->get<unsigned>();
    }
    return read;
}

std::optional<ServerEntry> configured_server(const std::filesystem::path& settings_file) {
    const auto settings = read_settings(settings_file);
    // The key is tested with contains first because operator[] on a const object requires it to
    // exist. A null entry counts as no server.
    if (!settings.is_object() || !settings.contains("database") || settings["database"].is_null())
        return std::nullopt;
    return read_server_entry(settings["database"]);
}

void configure_server(const std::filesystem::path& settings_file,
                      const std::optional<ServerEntry>& entry) {
    // Read as ordered JSON, so that the settings left alone also keep their order in the rewritten
    // file.
    auto settings = read_settings(settings_file);
    if (!settings.is_object()) {
        // A file the seat cannot read as settings is not overwritten behind the user's back.
        std::error_code error;
        // Both a missing and an unreadable file arrive here as a non-object; only the missing one
        // may be replaced by a fresh object.
        if (std::filesystem::exists(settings_file, error))
            throw std::runtime_error("the settings file " + settings_file.string() +
                                     " is not a JSON object; correct it first");
        settings = nlohmann::ordered_json::object();
    }
    if (entry)
        settings["database"] = server_entry_json(*entry);
    else
        settings.erase("database");
    std::filesystem::create_directories(settings_file.parent_path());
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old settings in one step.
    auto part = settings_file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << settings.dump(2) << '\n';
        // Flushing before the test brings out write errors such as a full disk while the old
        // settings file is still untouched.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + part.string());
    }
    std::filesystem::rename(part, settings_file);
}

std::string entry_conninfo(const ServerEntry& entry) {
    // Port, database and user are left out when unset, which leaves them to libpq's own defaults.
    // A CA certificate brings verify-full even for a local host; a local host without one gets no
    // sslmode at all.
    std::string conninfo = "host=" + quoted(entry.host);
    if (entry.port) conninfo += " port=" + std::to_string(*entry.port);
    if (!entry.name.empty()) conninfo += " dbname=" + quoted(entry.name);
    if (!entry.user.empty()) conninfo += " user=" + quoted(entry.user);
    // The server's certificate is always verified against the clinic's CA and its name; only a
    // server on this computer may go without.
    if (!entry.ca_certificate.empty())
        conninfo += " sslmode=verify-full sslrootcert=" + quoted(entry.ca_certificate);
    else if (!stays_here(entry.host))
        throw ServerRefused("Refused to connect to the clinic server at " + entry.host +
                            ": the settings name no CA certificate of the clinic's to verify it "
                            "with.");
    return conninfo;
}

// A missing port is spelled out as 5432, so an entry without a port and one that names 5432 share
// a key, such as ana@db:5432/clinic.
std::string server_key(const ServerEntry& entry) {
    return entry.user + "@" + entry.host + ":" + std::to_string(entry.port.value_or(5432)) + "/" +
           entry.name;
}

ServerEntry describe_conninfo(const std::string& conninfo) {
    const auto given = parsed(conninfo);
    const auto value = [&](const char* keyword) {
        const auto found = given.find(keyword);
        return found == given.end() ? std::string() : found->second;
    };
    ServerEntry entry{value("host"), std::nullopt, value("dbname"), value("user"),
                      value("sslrootcert")};
    // A string may give only the numeric address; it then stands in for the host.
    if (entry.host.empty()) entry.host = value("hostaddr");
    unsigned port = 0;
    const std::string digits = value("port");
    // Text without leading digits leaves the port unset, and parsing stops at the first other
    // character: "5432,5433" shows as 5432.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), port).ec == std::errc())
        entry.port = port;
    return entry;
}

bool database_url_set() {
    // A variable that is set but empty counts as not set, so the settings file applies.
    const char* url = std::getenv("VELMORA_DATABASE_URL");
    return url && *url;
}

std::optional<ServerEntry> server_in_settings(const std::filesystem::path& settings_file) {
    if (database_url_set()) return describe_conninfo(std::getenv("VELMORA_DATABASE_URL"));
    return configured_server(settings_file);
}

std::optional<std::string> server_conninfo(const std::filesystem::path& settings_file) {
    // The variable's text is handed on unchanged and does not pass through entry_conninfo, whose
    // certificate rule covers settings entries only.
    if (database_url_set()) return std::getenv("VELMORA_DATABASE_URL");
    const auto entry = configured_server(settings_file);
    if (!entry) return std::nullopt;
    return entry_conninfo(*entry);
}

void require_verified_tls(const std::string& conninfo) {
    const auto given = parsed(conninfo);
    // What libpq would fall back to when the settings leave a field out.
    const auto value = [&](const char* keyword, const char* variable) {
        // A keyword in the string wins over its environment variable, even when its value is
        // empty, as it does in libpq.
        if (const auto found = given.find(keyword); found != given.end()) return found->second;
        const char* fallback = std::getenv(variable);
        return std::string(fallback ? fallback : "");
    };
    const std::string sslmode = value("sslmode", "PGSSLMODE");
    // With verify-full it does not matter where the hosts are, so they are not looked at.
    if (sslmode == "verify-full") return;
    for (const auto& [keyword, variable] :
         {std::pair{"host", "PGHOST"}, std::pair{"hostaddr", "PGHOSTADDR"}}) {
        for (const auto& host : listed(value(keyword, variable))) {
            if (stays_here(host)) continue;
            throw ServerRefused(
                "Refused to connect to the clinic server at " + host +
                ": over the network only a verified TLS connection is accepted "
                "(sslmode=verify-full "
                "with the clinic's CA certificate), and these settings ask for " +
                (sslmode.empty() ? std::string("no verification") : "sslmode=" + sslmode) + ".");
        }
    }
}

std::string connect_failure(std::string_view detail) {
    struct Meaning {
        std::string_view words;  // in libpq's or the server's message
        std::string_view said;
    };
    // libpq reports a wrong password and an unknown user alike, so as not to tell which names
    // exist; the certificate's failures come before the connection's.
    static constexpr Meaning kMeanings[] = {
        {"password authentication failed",
         "The clinic server did not accept this user name and "
         "password."},
        {"no password supplied",
         "The clinic server asks for a password, and none is kept for "
         "this seat."},
        {"no pg_hba.conf entry",
         "The clinic server does not let this user in from this "
         "computer."},
        {"pg_hba.conf rejects",
         "The clinic server does not let this user in from this "
         "computer."},
        {"does not match host name",
         "The clinic server's certificate is made out to another "
         "name than the host given."},
        {"certificate verify failed",
         "The clinic server's certificate is not signed by the "
         "clinic's CA certificate."},
        {"root certificate file", "The clinic's CA certificate file cannot be read."},
        {"does not support SSL", "The clinic server does not offer TLS."},
        {"does not exist", "The clinic server has no such database or user."},
        {"permission denied", "This user may not open the practice's database."},
        {"timeout expired", "The clinic server cannot be reached"},
        {"Connection refused", "The clinic server cannot be reached"},
        {"could not translate host name", "The clinic server cannot be reached"},
        {"No route to host", "The clinic server cannot be reached"},
        {"Network is unreachable", "The clinic server cannot be reached"},
        {"No such file or directory", "The clinic server cannot be reached"},
    };
    // libpq's message in one line, without its "connection to server at … failed:" preamble.
    std::string words;
    // Line breaks and tabs become one space, and none is added after an existing space.
    for (const char c : detail) {
        if (c == '\n' || c == '\t') {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    // The 9 is the length of " failed: ". A message such as connection to server at "db", port
    // 5432 failed: FATAL:  password authentication failed for user "ana" keeps only the part from
    // FATAL on, and the next step drops that word too.
    if (const auto failed = words.find(" failed: ");
        words.starts_with("connection to server") && failed != std::string::npos)
        words.erase(0, failed + 9);
    if (words.starts_with("FATAL:  ")) words.erase(0, 8);
    // The search runs over the untrimmed detail, and the table's order decides when several
    // phrases occur. A message that a root certificate file does not exist therefore reports the
    // certificate, not a missing database or user.
    for (const auto& meaning : kMeanings)
        if (detail.find(meaning.words) != std::string_view::npos)
            return std::string(meaning.said) + " (" + words + ")";
    // Unrecognised messages still reach the user, in the server's or libpq's own words.
    return "The clinic server refused the connection (" + words + ")";
}

}  // namespace velmora
