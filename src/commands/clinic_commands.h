#pragma once

namespace velmora {

class CommandTable;
class Database;

// Registers the 35 clinic commands, in the order the interface knows them.
void add_clinic_commands(CommandTable& table, Database& db);

}  // namespace velmora
