#include "commands/server_commands.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "db/database.h"
#include "db/server_practice.h"
#include "platform/app_info.h"
#include "platform/config_file.h"
#include "platform/server_password.h"

namespace velmora {
namespace {

constexpr std::string_view kCommands[] = {"get_clinic_server", "test_clinic_server",
                                          "use_clinic_server"};

// The details and password a call names; the password kept for that server when none is given,
// so that a seat already on it can be tested again without typing it.
struct Candidate {
    ServerEntry entry;
    std::optional<std::string> password;
};

Candidate candidate(const Args& a, ServerPassword& passwords) {
    const auto* server = a.optional_object("server");
    if (!server) throw ArgsError(args_error_prefix(a.command()) + "argument 'server' is missing");
    Candidate found{read_server_entry(*server), a.optional_text("password")};
    if (found.password && found.password->empty()) found.password.reset();
    if (!found.password) found.password = passwords.lookup(server_key(found.entry));
    return found;
}

// Connects as the seat would with these details and checks the practice there; writes nothing.
nlohmann::json try_server(const Candidate& candidate) {
    const std::string conninfo = entry_conninfo(candidate.entry);
    require_verified_tls(conninfo);
    auto db = Database::connect(conninfo, {}, candidate.password);
    auto lock = db->lock();
    const bool ready = check_server_practice(*db);
    auto tls = db->prepare("SELECT ssl::integer FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    const bool encrypted = tls.step() && tls.int64(0) == 1;
    return {{"encrypted", encrypted}, {"ready", ready}};
}

nlohmann::json described(const std::optional<ServerEntry>& entry) {
    return entry ? server_entry_json(*entry) : nlohmann::json();
}

}  // namespace

bool is_server_command(std::string_view name) {
    for (const auto command : kCommands)
        if (command == name) return true;
    return false;
}

void add_server_commands(CommandTable& table, std::optional<ServerEntry> in_use) {
    auto passwords = std::make_shared<ServerPassword>(app_info::kIdentifier);
    const auto state = [in_use] {
        return nlohmann::json{{"in_use", described(in_use)},
                              {"configured", described(configured_server(settings_file()))},
                              {"from_environment", database_url_set()}};
    };
    table.add("get_clinic_server", [state](const Args&) { return state().dump(); });
    table.add("test_clinic_server",
              [passwords](const Args& a) { return try_server(candidate(a, *passwords)).dump(); });
    table.add("use_clinic_server", [passwords, state](const Args& a) {
        if (!a.optional_object("server")) {
            configure_server(settings_file(), std::nullopt);
            // A Secret Service that does not answer keeps no password of ours either.
            try {
                passwords->clear();
            } catch (const std::runtime_error&) {
            }
            return state().dump();
        }
        const auto chosen = candidate(a, *passwords);
        // Only a server the seat can work on is written down for its next start.
        try_server(chosen);
        if (const auto typed = a.optional_text("password"); typed && !typed->empty())
            passwords->store(server_key(chosen.entry), *typed);
        configure_server(settings_file(), chosen.entry);
        return state().dump();
    });
}

}  // namespace velmora
