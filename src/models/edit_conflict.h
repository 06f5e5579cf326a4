#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/json_writer.h"

namespace velmora {

// What the caller loaded for the fields it changes, by field name, as text (whole numbers in
// decimal; nothing for an empty field). A field left out is written without a check.
using EditBase = std::map<std::string, OptText, std::less<>>;

// One field another seat changed since the caller loaded it.
struct FieldConflict {
    std::string field;
    OptText base;   // what the caller loaded
    OptText saved;  // what is stored now, and stays
    OptText yours;  // what the caller would have written
};

// Why an edit was refused: the record, who changed it last and when, and the fields.
struct EditConflict {
    std::string kind, id;
    std::int64_t version = 0;
    OptText changed_by, changed_at;
    std::vector<FieldConflict> fields;
};

// The text an edit fails with, which the interface parses: "Conflict: " and one JSON object,
// {"kind", "id", "version", "changed_by", "changed_at",
//  "fields": [{"field", "base", "saved", "yours"}]}, absent values as null.
std::string conflict_message(const EditConflict& conflict);

// Thrown inside the writing transaction, which it rolls back.
class ConflictError : public std::runtime_error {
  public:
    explicit ConflictError(const EditConflict& conflict)
        : std::runtime_error(conflict_message(conflict)) {}
};

}  // namespace velmora
