#pragma once

#include <memory>

namespace velmora {

class AuditSession;
class CommandTable;
class Database;

// The practice archive's commands: export, inspect and import, and the progress and cancelling
// of the one that runs.
void add_archive_commands(CommandTable& table, Database& db, std::shared_ptr<AuditSession> session);

}  // namespace velmora
