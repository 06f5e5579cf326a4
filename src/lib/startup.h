#pragma once

#include <filesystem>
#include <memory>

#include "commands/command_table.h"
#include "db/database.h"
#include "db/server_address.h"

namespace velmora {

// What the start-up hook leaves for the rest of the process.
struct AppState {
    std::filesystem::path data_dir;
    std::unique_ptr<Database> db;
};

// Resolves and creates the data directory, opens the database and migrates it (keeping a
// safety copy first when the schema changes). The day's backup is not taken here: the window
// takes it in the background. Throws StartupError whose message is the fatal line.
AppState run_startup_hook();

// The hook's two halves, for the window, which makes sure it is the only process on the folder
// before the database is touched: the data directory, resolved and created; then the database
// and its migration.
std::filesystem::path prepare_data_dir();
AppState open_data_store(const std::filesystem::path& data_dir);

class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The clinic server the settings (or VELMORA_DATABASE_URL) name, for showing; nothing for the
// file or for settings that do not read.
std::optional<ServerEntry> named_server();

// Who calls the commands: until an account signs in, the activity log names the window's or the
// command line's operating-system user.
enum class Caller { window, command_line };

class OffsiteCopies;

// This computer's off-site copies of the practice, their settings beside the seat's config.json
// (in the data folder where there is no home directory), the passphrase in the keyring.
std::shared_ptr<OffsiteCopies> make_offsite_copies(Database& db);

// The command table of the application: the clinic commands in their registration order. The
// window hands in the off-site copies its background copy uses; otherwise the table makes its own.
CommandTable make_command_table(Database& db, Caller caller = Caller::command_line,
                                std::shared_ptr<OffsiteCopies> offsite = nullptr);

// The `velmora` program: the start-up hook, then one command (--invoke NAME ARGS) or a batch of
// them from standard input (--batch); anything else starts the window's program in its place.
int run(int argc, char** argv);

}  // namespace velmora
