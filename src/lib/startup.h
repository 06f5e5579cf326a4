#pragma once

#include <filesystem>
#include <memory>

#include "commands/command_table.h"
#include "db/database.h"

namespace velmora {

// What the start-up hook leaves for the rest of the process.
struct AppState {
    std::filesystem::path data_dir;
    std::unique_ptr<Database> db;
};

// Resolves and creates the data directory, opens the database, takes the day's backup and
// migrates it. Throws StartupError whose message is the fatal line.
AppState run_startup_hook();

// The hook's two halves, for the window, which makes sure it is the only process on the folder
// before the database is touched: the data directory, resolved and created; then the backup,
// the database and its migration.
std::filesystem::path prepare_data_dir();
AppState open_data_store(const std::filesystem::path& data_dir);

class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The command table of the application: the clinic commands in their registration order.
CommandTable make_command_table(Database& db);

// The process: start-up hook, then the command-line mode (--invoke NAME ARGS) or the window.
int run(int argc, char** argv);

}  // namespace velmora
