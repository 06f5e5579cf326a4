/*
 * Registers the commands that list audit entries by optional filters, verify the log, and set the
 * account on the shared AuditSession. Listing and verifying work on the database, while setting
 * the account touches only the session.
 */
#include "commands/audit_commands.h"

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "db/audit_log.h"

namespace velmora {

void add_audit_commands(CommandTable& t, Database& db, std::shared_ptr<AuditSession> session) {
    t.add("list_audit_entries", [&db](const Args& a) {
        AuditQuery query{a.optional_text("patientId"), a.optional_text("actor"),
                         a.optional_text("action"),    a.optional_text("recordKind"),
                         a.optional_text("from"),      a.optional_text("to")};
        // Without paging arguments, or with nulls for them, the answer is limited to 100 entries
        // from offset 0.
        query.limit = a.optional_int32("limit").value_or(100);
        query.offset = a.optional_int32("offset").value_or(0);
        return list_audit_entries_json(db, query);
    });
    t.add("verify_audit_log", [&db](const Args&) {
        const AuditVerdict verdict = verify_audit_log(db);
        // first_bad is null when the verdict names no bad entry, so the key is present either way.
        return nlohmann::json{{"ok", verdict.ok},
                              {"entries", verdict.entries},
                              {"first_bad", verdict.first_bad ? nlohmann::json(*verdict.first_bad)
                                                              : nlohmann::json(nullptr)}}
            .dump();
    });
    // The interface names the signed-in account (null on signing out); the host cannot see it.
    t.add("set_audit_actor", [session](const Args& a) {
        session->set_account(a.optional_text("email"));
        return std::string("null");
    });
}

}  // namespace velmora
