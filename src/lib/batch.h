#pragma once

#include <istream>
#include <ostream>

#include "commands/command_table.h"

namespace velmora {

// `velmora --batch`: one request a line, {"cmd": NAME, "args": {…}} ("args" may be left out),
// answered on one line each, {"ok": true, "value": RESULT} or {"ok": false, "error": TEXT}, in
// order, each answer written out before the next line is read. A line that is not such a
// request is answered with an error and the batch goes on, to the end of the input.
void run_batch(const CommandTable& commands, std::istream& in, std::ostream& out);

}  // namespace velmora
