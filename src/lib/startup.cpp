#include "lib/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <system_error>

#include "commands/archive_commands.h"
#include "commands/audit_commands.h"
#include "commands/clinic_commands.h"
#include "commands/offsite_commands.h"
#include "commands/platform_commands.h"
#include "commands/server_commands.h"
#include "db/audit_log.h"
#include "db/backup.h"
#include "db/migrations.h"
#include "db/offsite_copy.h"
#include "db/practice_archive.h"
#include "db/server_address.h"
#include "db/server_practice.h"
#include "platform/app_info.h"
#include "platform/config_file.h"
#include "platform/data_dir.h"
#include "platform/identity.h"
#include "platform/private_files.h"
#include "platform/server_password.h"

namespace velmora {
namespace {

// The clinic server this seat is to use, checked before anything is sent to it, with the
// password the Secret Service keeps for it; nothing for a practice in this computer's own file.
struct ChosenServer {
    std::string conninfo;
    std::optional<std::string> password;
};

std::optional<ChosenServer> clinic_server() {
    const auto file = settings_file();
    auto conninfo = server_conninfo(file);
    if (!conninfo) return std::nullopt;
    require_verified_tls(*conninfo);
    ChosenServer chosen{*conninfo, std::nullopt};
    // A connection string of the environment carries its own password, or libpq finds one.
    if (!database_url_set())
        if (const auto entry = configured_server(file))
            chosen.password = ServerPassword(app_info::kIdentifier).lookup(server_key(*entry));
    return chosen;
}

}  // namespace

std::optional<ServerEntry> named_server() {
    try {
        return server_in_settings(settings_file());
    } catch (const std::runtime_error&) {
        return std::nullopt;  // settings that do not read name none
    }
}

AppState run_startup_hook() {
    return open_data_store(prepare_data_dir());
}

std::filesystem::path prepare_data_dir() {
    std::filesystem::path data_dir;
    try {
        data_dir = resolve_data_dir(app_info::kIdentifier);
    } catch (const std::exception& error) {
        throw StartupError(std::string("Failed to get app data directory: ") + error.what());
    }
    try {
        // The folders above keep the user's defaults; the data folder itself is private.
        std::filesystem::create_directories(data_dir.parent_path());
        create_private_folders(data_dir);
    } catch (const std::exception& error) {
        throw StartupError(std::string("Failed to create app data directory: ") + error.what());
    }
    tighten_data_dir(data_dir, std::cerr);
    return data_dir;
}

AppState open_data_store(const std::filesystem::path& data_dir) {
    AppState state{data_dir, nullptr};

    const auto file = state.data_dir / kPracticeFileName;
    std::error_code error;
    const bool existed = std::filesystem::exists(file, error);
    try {
        if (const auto server = clinic_server()) {
            // The server's copies are the clinic's; this computer keeps none of them.
            state.db = Database::connect(server->conninfo, state.data_dir, server->password);
            auto lock = state.db->lock();
            // A current practice is left alone: its tables are the owner's, not this login's.
            if (!check_server_practice(*state.db)) migrate(*state.db);
            return state;
        }
        // Left read-only, as a move onto a clinic server leaves it: said before SQLite fails
        // its first write with less to go on.
        if (existed && ::access(file.c_str(), W_OK) != 0)
            throw DbError("the practice file " + file.string() +
                          " is read-only, as a move onto a clinic server leaves it: use the clinic "
                          "server, or make the file writable again (chmod u+w) to work on it here");
        state.db = Database::open(file, state.data_dir);
        auto lock = state.db->lock();
        // The day's copy is taken later, in the background; but a file about to be brought to a
        // newer schema is first kept as it is, of the open database, so that a journal left by
        // a crash has been dealt with.
        if (existed && !schema_is_current(*state.db)) {
            try {
                take_safety_copy(*state.db, std::chrono::system_clock::now(), std::cerr);
            } catch (const std::exception& copy_failure) {
                std::cerr << "[backup] skipped: " << copy_failure.what() << '\n';
            }
        }
        migrate(*state.db);
        finish_interrupted_import(*state.db, std::cerr);
    } catch (const std::exception& failure) {
        throw StartupError(std::string("Failed to initialize database: ") + failure.what());
    }
    return state;
}

std::shared_ptr<OffsiteCopies> make_offsite_copies(Database& db) {
    std::filesystem::path settings_dir = db.data_dir();
    try {
        settings_dir = config_dir(app_info::kIdentifier);
    } catch (const std::runtime_error&) {
    }
    return std::make_shared<OffsiteCopies>(db, settings_dir,
                                           KeyringEntry(app_info::kIdentifier, "offsite_passphrase",
                                                        "Velmora off-site copy passphrase"));
}

CommandTable make_command_table(Database& db, Caller caller,
                                std::shared_ptr<OffsiteCopies> offsite) {
    const std::string user = os_user_name();
    auto session = std::make_shared<AuditSession>(caller == Caller::command_line
                                                      ? "command line (" + user + ")"
                                                      : "signed out (" + user + ")",
                                                  host_name());
    CommandTable table;
    add_clinic_commands(table, db, session);
    add_audit_commands(table, db, session);
    add_archive_commands(table, db, session);
    add_offsite_commands(table, offsite ? std::move(offsite) : make_offsite_copies(db), session);
    add_platform_commands(table);
    add_server_commands(table, db.engine() == Engine::postgres
                                   ? std::optional(named_server().value_or(ServerEntry{}))
                                   : std::nullopt);
    return table;
}

}  // namespace velmora
