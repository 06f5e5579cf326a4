/*
 * Turns one backup record into a JSON object whose keys are the member names, in declaration
 * order.
 */
#include "models/backup_info.h"

namespace velmora {

void write_json(std::string& out, const BackupInfo& info) {
    JsonObject(out)
        .field("kind", info.kind)
        .field("filename", info.filename)
        .field("date", info.date)
        .field("size_bytes", info.size_bytes);
}

}  // namespace velmora
