/*
 * Offers a few desktop services as commands that answer in JSON text, which is why a command with
 * nothing to return answers with the text null.
 */
#include "commands/platform_commands.h"

#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/app_info.h"
#include "platform/calendar_file.h"
#include "platform/opener.h"
#include "platform/secret_token.h"
#include "platform/web_address.h"

namespace velmora {

void add_platform_commands(CommandTable& table) {
    // The three token handlers share this one object, and their copies of the pointer keep it
    // alive after this function returns.
    auto token = std::make_shared<SecretToken>(app_info::kIdentifier);
    table.add("set_auth_token", [token](const Args& a) {
        token->store(a.text("token"));
        return std::string("null");
    });
    table.add("get_auth_token", [token](const Args&) {
        const auto found = token->lookup();
        return found ? nlohmann::json(*found).dump() : std::string("null");
    });
    table.add("clear_auth_token", [token](const Args&) {
        token->clear();
        return std::string("null");
    });
    table.add("open_url", [](const Args& a) {
        const std::string url = a.text("url");
        // The check has to come before the desktop is asked: an address that does not pass fails
        // the command and nothing is opened.
        if (!is_web_address(url))
            throw std::invalid_argument("open_url: only http and https addresses can be opened");
        open_with_desktop(url);
        return std::string("null");
    });
    table.add("write_calendar_file", [](const Args& a) {
        const auto path = write_calendar_file(a.text("folder"), a.text("content"));
        return nlohmann::json(path.string()).dump();
    });
}

}  // namespace velmora
