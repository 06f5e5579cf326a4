#include "db/server_address.h"

#include <libpq-fe.h>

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
    for (std::size_t start = 0;;) {
        const auto comma = list.find(',', start);
        items.emplace_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

}  // namespace

std::optional<std::string> server_conninfo(const std::filesystem::path& settings_file) {
    if (const char* url = std::getenv("VELMORA_DATABASE_URL"); url && *url) return url;
    std::error_code error;
    if (settings_file.empty() || !std::filesystem::is_regular_file(settings_file, error))
        return std::nullopt;
    std::ifstream in(settings_file, std::ios::binary);
    const auto settings = nlohmann::json::parse(std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>(), nullptr, false);
    if (!settings.is_object() || !settings.contains("database")) return std::nullopt;
    const auto& entry = settings["database"];
    if (entry.is_null()) return std::nullopt;
    const auto text = [&](const char* key) -> std::string {
        const auto found = entry.find(key);
        if (found == entry.end() || found->is_null()) return {};
        if (!found->is_string())
            throw std::runtime_error(std::string("the clinic server's \"") + key +
                                     "\" in the settings is not text");
        return found->get<std::string>();
    };
    if (!entry.is_object() || text("host").empty())
        throw std::runtime_error("the clinic server in the settings names no host");
    std::string conninfo = "host=" + quoted(text("host"));
    if (const auto port = entry.find("port"); port != entry.end() && !port->is_null()) {
        if (!port->is_number_unsigned() || port->get<unsigned>() == 0 ||
            port->get<unsigned>() > 65535)
            throw std::runtime_error("the clinic server's \"port\" in the settings is no port");
        conninfo += " port=" + std::to_string(port->get<unsigned>());
    }
    for (const auto& [key, name] : {std::pair{"name", "dbname"}, std::pair{"user", "user"}})
        if (const auto value = text(key); !value.empty())
            conninfo += std::string(" ") + name + "=" + quoted(value);
    // The server's certificate is always verified against the clinic's CA and its name; only a
    // server on this computer may go without.
    const std::string ca = text("caCertificate");
    if (!ca.empty())
        conninfo += " sslmode=verify-full sslrootcert=" + quoted(ca);
    else if (!stays_here(text("host")))
        throw ServerRefused("Refused to connect to the clinic server at " + text("host") +
                            ": the settings name no CA certificate of the clinic's to verify it "
                            "with.");
    return conninfo;
}

void require_verified_tls(const std::string& conninfo) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(conninfo.c_str(), &error), &PQconninfoFree);
    if (!options) {
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        throw std::runtime_error("The clinic server's connection settings cannot be read: " +
                                 message);
    }
    std::map<std::string, std::string, std::less<>> given;
    for (auto* option = options.get(); option->keyword; ++option)
        if (option->val) given[option->keyword] = option->val;
    // What libpq would fall back to when the settings leave a field out.
    const auto value = [&](const char* keyword, const char* variable) {
        if (const auto found = given.find(keyword); found != given.end()) return found->second;
        const char* fallback = std::getenv(variable);
        return std::string(fallback ? fallback : "");
    };
    const std::string sslmode = value("sslmode", "PGSSLMODE");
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

}  // namespace velmora
