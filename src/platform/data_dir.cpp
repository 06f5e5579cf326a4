#include "platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <stdexcept>

namespace velmora {
namespace {

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// An XDG base directory: the variable when it holds an absolute path (the rules ignore a
// relative one), else its default under the home directory.
std::filesystem::path xdg_base_dir(const char* variable, const char* under_home) {
    if (const char* xdg = non_empty_env(variable); xdg && xdg[0] == '/') return xdg;
    const char* home = non_empty_env("HOME");
    if (!home) {
        const passwd* entry = getpwuid(getuid());
        if (entry && entry->pw_dir && *entry->pw_dir) home = entry->pw_dir;
    }
    if (!home) throw std::runtime_error("no home directory for the current user");
    return std::filesystem::path(home) / under_home;
}

}  // namespace

std::filesystem::path resolve_data_dir(std::string_view app_identifier) {
    if (const char* dir = non_empty_env("VELMORA_DATA_DIR")) return std::filesystem::absolute(dir);
    return default_data_dir(app_identifier);
}

std::filesystem::path default_data_dir(std::string_view app_identifier) {
    return xdg_base_dir("XDG_DATA_HOME", ".local/share") / app_identifier;
}

std::filesystem::path config_dir(std::string_view app_identifier) {
    return xdg_base_dir("XDG_CONFIG_HOME", ".config") / app_identifier;
}

}  // namespace velmora
