/*
 * Lets the interface read, change and start the off-site copies; each handler ends by reading the
 * status afresh, so the reply shows the state after its own change.
 */
#include "commands/offsite_commands.h"

#include "commands/command_table.h"
#include "db/audit_log.h"
#include "db/offsite_copy.h"

namespace velmora {

void add_offsite_commands(CommandTable& t, std::shared_ptr<OffsiteCopies> offsite,
                          std::shared_ptr<AuditSession> session) {
    t.add("get_offsite_status",
          [offsite](const Args&) { return to_json(offsite->status()).dump(); });
    t.add("set_offsite_settings", [offsite](const Args& a) {
        OffsiteSettings settings{a.text("folder")};
        // An interval or keep that is not given gets its default here, not the value set earlier,
        // so a caller that changes only the folder has to send both again to preserve them.
        settings.interval_days =
            a.optional_int32("intervalDays").value_or(kDefaultOffsiteIntervalDays);
        settings.keep = a.optional_int32("keep").value_or(kDefaultOffsiteKeep);
        // The passphrase goes straight to the keyring; an absent one keeps the kept one.
        offsite->configure(settings, a.optional_text("passphrase"));
        return to_json(offsite->status()).dump();
    });
    t.add("clear_offsite_settings", [offsite](const Args&) {
        offsite->turn_off();
        return to_json(offsite->status()).dump();
    });
    t.add("copy_offsite_now", [offsite, session](const Args&) {
        offsite->copy(session->seat(), std::chrono::system_clock::now());
        return to_json(offsite->status()).dump();
    });
}

}  // namespace velmora
