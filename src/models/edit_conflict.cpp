/*
 * Renders an edit conflict as one line of text, a fixed prefix followed by a compact JSON object,
 * ready to be an exception's message. The ordered JSON type keeps the keys in the order written
 * here, and texts that may be absent pass through text_or_null.
 */
#include "models/edit_conflict.h"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

// dump() throws on invalid UTF-8 by default, so the text is repaired before it enters the object.
nlohmann::ordered_json text_or_null(const OptText& text) {
    return text ? nlohmann::ordered_json(to_valid_utf8(*text)) : nullptr;
}

}  // namespace

std::string conflict_message(const EditConflict& conflict) {
    auto fields = nlohmann::ordered_json::array();
    for (const auto& field : conflict.fields)
        fields.push_back({{"field", field.field},
                          {"base", text_or_null(field.base)},
                          {"saved", text_or_null(field.saved)},
                          {"yours", text_or_null(field.yours)}});
    const nlohmann::ordered_json object = {{"kind", conflict.kind},
                                           {"id", conflict.id},
                                           {"version", conflict.version},
                                           {"changed_by", text_or_null(conflict.changed_by)},
                                           {"changed_at", text_or_null(conflict.changed_at)},
                                           {"fields", std::move(fields)}};
    return "Conflict: " + object.dump();
}

}  // namespace velmora
