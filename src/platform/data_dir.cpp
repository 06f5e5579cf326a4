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

}  // namespace

std::filesystem::path resolve_data_dir(std::string_view app_identifier) {
    if (const char* dir = non_empty_env("VELMORA_DATA_DIR")) return std::filesystem::absolute(dir);
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / app_identifier;
    const char* home = non_empty_env("HOME");
    if (!home) {
        const passwd* entry = getpwuid(getuid());
        if (entry && entry->pw_dir && *entry->pw_dir) home = entry->pw_dir;
    }
    if (!home) throw std::runtime_error("no home directory for the current user");
    return std::filesystem::path(home) / ".local" / "share" / app_identifier;
}

}  // namespace velmora
