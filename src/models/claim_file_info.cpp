/*
 * Turns one claim file's record into a JSON object, with the size and the time as plain integers.
 */
#include "models/claim_file_info.h"

namespace velmora {

void write_json(std::string& out, const ClaimFileInfo& info) {
    JsonObject(out)
        .field("filename", info.filename)
        .field("path", info.path)
        .field("size_bytes", info.size_bytes)
        .field("created_at", info.created_at);
}

}  // namespace velmora
