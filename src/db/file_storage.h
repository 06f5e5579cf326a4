#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/claim_file_info.h"

namespace velmora {

class Database;

// Refuses any name that is not one plain path component: empty, ".", "..", or holding "/" or
// NUL. Throws std::invalid_argument.
void require_plain_component(std::string_view name);

// Insurance cards live flat in <data>/cards as "<patient>_<side>.<extension>"; claim files and
// saved documents in <data>/claims/<patient>/. On a clinic server those folders hold this seat's
// copies of the files the server keeps (see db/server_files.h). None of these need the lock held.
std::string save_insurance_card(Database& db, const std::string& patient_id,
                                const std::string& side, const std::vector<std::uint8_t>& bytes,
                                const std::string& extension);
// Reads the card's file name from the patient row: "front" means the front card, any other side
// the back one. Nothing when the row holds none or the file is gone.
std::optional<std::string> get_insurance_card_path(Database& db, const std::string& patient_id,
                                                   const std::string& side);

std::string save_claim_file(Database& db, const std::string& patient_id,
                            const std::string& filename, std::string_view content);
std::vector<ClaimFileInfo> list_claim_files(Database& db,
                                            const std::string& patient_id);  // newest first
void delete_claim_file(Database& db, const std::string& patient_id, const std::string& filename);
// The file's bytes, whatever they hold; nothing when there is no such file.
std::optional<std::string> claim_file_bytes(Database& db, const std::string& patient_id,
                                            const std::string& filename);
std::string read_claim_file(Database& db, const std::string& patient_id,
                            const std::string& filename);
// Creates the patient's claim folder when missing and returns its path.
std::filesystem::path make_claim_folder(Database& db, const std::string& patient_id);

}  // namespace velmora
