#pragma once

#include <cstdint>
#include <string>

#include "models/json_writer.h"

namespace velmora {

// One copy of the database in the backup folder.
struct BackupInfo {
    std::string kind;      // "daily", "weekly", or "safety" (taken before a restore)
    std::string filename;  // "tcm_patients_2025-03-03.db"
    std::string date;      // the UTC date in the name, YYYY-MM-DD
    std::uint64_t size_bytes = 0;
};

void write_json(std::string& out, const BackupInfo& info);

}  // namespace velmora
