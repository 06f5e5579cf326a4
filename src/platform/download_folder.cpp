/*
 * Finds the folder for downloads. user_download_folder gathers the desktop's answer and the home
 * folder, then leaves the decision to choose_download_folder, which relies only on its arguments
 * and the file system. A failed lookup leads to the next choice instead of an error.
 */
#include "platform/download_folder.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace velmora {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    // Compares the folders themselves, not their spelling, so a link to home counts as home. An
    // error reads as different.
    return fs::equivalent(a, b, ignored);
}

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* user = getpwuid(getuid());
    // The root folder is the last resort when neither HOME nor the account names one.
    return user && user->pw_dir ? user->pw_dir : "/";
}

// The configured download folder as the desktop's own tool reads it, honouring both
// $XDG_DOWNLOAD_DIR and user-dirs.dirs; empty when the tool cannot run.
std::string configured_download_folder() {
    const gchar* argv[] = {"xdg-user-dir", "DOWNLOAD", nullptr};
    gchar* out = nullptr;
    gint status = 0;
    // Blocks until the tool exits.
    const bool ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &out, nullptr, &status, nullptr);
    // Output counts only after a successful exit. If the tool never started, out is still null,
    // which g_free accepts.
    std::string folder = ran && g_spawn_check_wait_status(status, nullptr) && out ? out : "";
    g_free(out);
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    return folder;
}

}  // namespace

fs::path choose_download_folder(std::string_view configured, const fs::path& home) {
    const fs::path chosen(configured);
    // An empty or relative answer fails the first test, so it is never looked up against the
    // working directory.
    if (chosen.is_absolute() && is_folder(chosen) && !same_folder(chosen, home)) return chosen;
    if (is_folder(home / "Downloads")) return home / "Downloads";
    return home;
}

fs::path user_download_folder() {
    return choose_download_folder(configured_download_folder(), home_folder());
}

}  // namespace velmora
