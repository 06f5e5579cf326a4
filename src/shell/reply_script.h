#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A long reply crosses to the page as scripts that call this function with [slot, part], and
// the message is then answered with the slot alone. Handed over as a string, a reply is widened,
// hashed and copied several times on the main loop before the page parses it again; as a script
// of this plain form, the page's engine builds the value straight from the text, as fast as
// JSON.parse.
constexpr std::string_view kReplyFunction = "__velmoraReply";

// Replies shorter than this go as JSON text: the extra round trip would cost more than it saves.
constexpr std::size_t kScriptReplySize = 64 * 1024;

// A long array is cut between its elements into parts of about this size, each handed over as
// an array of its own and joined again by the page: the page builds one part while the next is
// still on its way.
constexpr std::size_t kReplyPartSize = 512 * 1024;

// The scripts that hand `json` (the JSON text of a reply) to the page under `slot`, to be run in
// order. An array of records that all have the same keys in the same order goes as a table: each
// script passes [slot, columns, keys, count], a column being the array of one key's values for
// `count` records, null when they are all null, or, when they are all texts or nulls, one text of
// them joined by U+001F with U+001E for a null; the page makes the records again (the keys of a
// 10,000-patient list are well over half its bytes). Characters beyond ASCII are written as
// \u escapes, so that each script stays one byte a character in the page. Nothing when the text
// holds "__proto__": a script would take such a key as the object's prototype where JSON.parse
// makes it a property (the host's writers escape only control characters, so the name cannot hide
// behind escapes).
std::optional<std::vector<std::string>> reply_scripts(std::uint64_t slot, std::string_view json,
                                                      std::size_t part_size = kReplyPartSize);

}  // namespace velmora
