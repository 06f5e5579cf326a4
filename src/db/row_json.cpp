/*
 * Turns a query's rows into one JSON array, building the text directly in a single string and
 * pairing columns with results by position alone. The column list therefore has to follow the
 * order of the SELECT list, and a query without rows yields "[]".
 */
#include "db/row_json.h"

#include "db/database.h"
#include "models/json_writer.h"

namespace velmora {

std::string rows_to_json(Statement& select, std::span<const JsonColumn> columns,
                         std::size_t expected_rows) {
    // For 100 rows of 5 columns this reserves 100 * 64 * 5 + 2 = 32,002 bytes; expected_rows is
    // only a size hint and does not limit the output.
    std::string out = "[";
    // Sized once: growing a string of megabytes by doubling costs more than the query, and
    // reserved pages that are never written cost nothing.
    out.reserve(expected_rows * 64 * columns.size() + 2);
    bool first = true;
    while (select.step()) {
        if (!first) out += ',';
        first = false;
        JsonObject object(out);
        int index = 0;
        for (const auto& column : columns) {
            switch (column.kind) {
                case JsonColumn::Kind::text:
                    object.field(column.key, select.required_text_view(index));
                    break;
                case JsonColumn::Kind::optional_text:
                    object.field(column.key, select.text_view(index));
                    break;
                case JsonColumn::Kind::optional_int32:
                    object.field(column.key, select.optional_int32(index));
                    break;
                case JsonColumn::Kind::converted_text: {
                    const auto text = select.text_view(index);
                    // NULL bypasses convert, which has to be set for this kind.
                    object.field(column.key, text ? column.convert(*text) : std::nullopt);
                    break;
                }
            }
            ++index;
        }
    }
    out += ']';
    return out;
}

}  // namespace velmora
