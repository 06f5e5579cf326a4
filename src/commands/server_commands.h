#pragma once

#include <optional>

#include "db/server_address.h"

namespace velmora {

class CommandTable;

// The seat's choice of where the practice is kept: get_clinic_server (what the seat uses now and
// what its settings name for the next start), test_clinic_server (connects with given details,
// writes nothing) and use_clinic_server (keeps the details in the settings file and the password
// in the Secret Service; null goes back to this computer's file). `in_use` is the server the
// running seat works on, nothing for the file. They need no open practice, so the command line
// runs them even while the configured server cannot be reached.
void add_server_commands(CommandTable& table, std::optional<ServerEntry> in_use);

// Whether `name` is one of them.
bool is_server_command(std::string_view name);

}  // namespace velmora
