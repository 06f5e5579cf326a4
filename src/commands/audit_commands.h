#pragma once

#include <memory>

namespace velmora {

class AuditSession;
class CommandTable;
class Database;

// The activity log's commands: listing and checking it, and naming who is signed in.
void add_audit_commands(CommandTable& table, Database& db, std::shared_ptr<AuditSession> session);

}  // namespace velmora
