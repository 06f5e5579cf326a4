#pragma once

#include <memory>

namespace velmora {

class AuditSession;
class CommandTable;
class OffsiteCopies;

// This computer's off-site copies: their settings, their status, and a copy now.
void add_offsite_commands(CommandTable& table, std::shared_ptr<OffsiteCopies> offsite,
                          std::shared_ptr<AuditSession> session);

}  // namespace velmora
