#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"

namespace velmora {

// The answer to one command: the JSON text of the result, or the one error string the
// interface shows.
struct Reply {
    bool ok = false;
    std::string text;
};

// Named commands, kept in registration order. The bridge, the command-line mode and the tests
// all call `dispatch`; nothing else decodes arguments or encodes results.
class CommandTable {
  public:
    // A handler reads its decoded arguments and returns the JSON text of its result; it throws
    // (any std::exception) to fail the command with that exception's message.
    using Handler = std::function<std::string(const Args&)>;

    void add(std::string name, Handler handler);
    Reply dispatch(std::string_view name, std::string_view args_json) const;
    // The same, with the "fileBytes" argument given as raw bytes rather than in the JSON.
    Reply dispatch(std::string_view name, std::string_view args_json,
                   std::vector<std::uint8_t> file_bytes) const;
    std::vector<std::string> names() const;
    bool has(std::string_view name) const;

  private:
    template <typename Parse>
    Reply run(std::string_view name, Parse parse) const;

    struct Entry {
        std::string name;
        Handler handler;
    };
    std::vector<Entry> entries_;
};

}  // namespace velmora
