#include "lib/startup.h"

#include <iostream>
#include <system_error>

#include "commands/clinic_commands.h"
#include "commands/platform_commands.h"
#include "db/backup.h"
#include "db/migrations.h"
#include "platform/app_info.h"
#include "platform/data_dir.h"

namespace velmora {

AppState run_startup_hook() {
    AppState state;
    try {
        state.data_dir = resolve_data_dir(app_info::kIdentifier);
    } catch (const std::exception& error) {
        throw StartupError(std::string("Failed to get app data directory: ") + error.what());
    }
    std::error_code error;
    std::filesystem::create_directories(state.data_dir, error);
    if (error) throw StartupError("Failed to create app data directory: " + error.message());

    const auto file = state.data_dir / "tcm_patients.db";
    // The day's copy is taken before the database is opened, never of a file we hold open.
    if (std::filesystem::exists(file, error))
        take_startup_backup(state.data_dir, file, std::chrono::system_clock::now(), std::cerr);

    try {
        state.db = Database::open(file, state.data_dir);
        auto lock = state.db->lock();
        migrate(*state.db);
    } catch (const std::exception& failure) {
        throw StartupError(std::string("Failed to initialize database: ") + failure.what());
    }
    return state;
}

CommandTable make_command_table(Database& db) {
    CommandTable table;
    add_clinic_commands(table, db);
    add_platform_commands(table);
    return table;
}

}  // namespace velmora
