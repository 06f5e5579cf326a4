#pragma once

#include <memory>

namespace velmora {

class AuditSession;
class CommandTable;
class Database;

// Registers the 38 clinic commands, in the order the interface knows them. Each change and each
// opened record is written to the activity log in the name of the session's seat.
void add_clinic_commands(CommandTable& table, Database& db, std::shared_ptr<AuditSession> session);

}  // namespace velmora
