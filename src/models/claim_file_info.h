#pragma once

#include <cstdint>
#include <string>

#include "models/json_writer.h"

namespace velmora {

struct ClaimFileInfo {
    std::string filename;  // invalid UTF-8 already replaced
    std::string path;
    std::uint64_t size_bytes = 0;
    std::uint64_t created_at = 0;  // modification time, seconds since the epoch
};

void write_json(std::string& out, const ClaimFileInfo& info);

}  // namespace velmora
