#pragma once

#include "commands/command_table.h"

namespace velmora {

// The desktop's services offered to the interface besides the clinic commands: the sign-in
// token in the Secret Service (set_auth_token, get_auth_token, clear_auth_token), opening a
// web address in the default browser (open_url), and the schedule's calendar file in a folder the
// user chose (write_calendar_file).
void add_platform_commands(CommandTable& table);

}  // namespace velmora
