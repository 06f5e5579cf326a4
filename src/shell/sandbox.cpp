#include "shell/sandbox.h"

namespace velmora {
namespace {

// Where WebKit looks for the two helpers; it does not search the PATH.
constexpr const char* kBwrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

// Why a sandbox cannot start here, or nothing when it can: bubblewrap is asked to make the
// namespaces WebKit asks for and run `true` in them (a few milliseconds).
std::optional<std::string> sandbox_problem() {
    for (const char* helper : {kBwrap, kDbusProxy})
        if (!g_file_test(helper, G_FILE_TEST_IS_EXECUTABLE))
            return std::string(helper) + " is not installed";
    const char* argv[] = {kBwrap, "--ro-bind",         "/",  "/",         "--unshare-all", "--dev",
                          "/dev", "--die-with-parent", "--", "/bin/true", nullptr};
    g_autofree gchar* err = nullptr;
    gint status = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                      nullptr, nullptr, nullptr, &err, &status, &error))
        return std::string(error->message);
    if (g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    std::string why = err ? g_strstrip(err) : "";
    return why.empty() ? "bubblewrap failed" : why;
}

}  // namespace

SandboxCheck check_sandbox() {
    return std::async(std::launch::async, sandbox_problem).share();
}

void enable_sandbox(WebKitWebContext* context, const SandboxCheck& check, std::ostream& log) {
    if (const auto& problem = check.get()) {
        // One write, so that the line is not split by another process's output.
        log << ("The page runs without its sandbox: " + *problem + "\n") << std::flush;
        return;
    }
    webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace velmora
