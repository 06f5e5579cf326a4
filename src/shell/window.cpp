#include "shell/window.h"

#include <EGL/egl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/app_info.h"
#include "platform/config_file.h"
#include "platform/data_dir.h"
#include "platform/opener.h"
#include "shell/bridge.h"
#include "shell/downloads.h"
#include "shell/launch_frame.h"
#include "shell/sandbox.h"
#include "shell/schemes.h"
#include "shell/single_instance.h"
#include "shell/url_policy.h"

namespace velmora {
namespace {

// The screen a start opens on, straight: from the built file's name the router would pass the
// root on its way there, drawing an empty frame between.
constexpr const char* kStartPage = "velmora://localhost/patients";
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

struct Shell {
    const CommandTable* commands;
    GtkWidget* window;
    GtkWidget* overlay;       // the web view, and the launch frame over it at first
    GtkWidget* launch_frame;  // null once the page has drawn
    WebKitWebContext* context;
    std::string config_script;
    std::function<void()> drawn;  // called once, as the launch frame goes
};

// The launch frame goes once the page has drawn its first frame, or has failed to: a page that
// never says so is shown after a few seconds whatever it holds.
constexpr guint kLaunchFrameLimitSeconds = 5;

void drop_launch_frame(Shell& shell) {
    if (!shell.launch_frame) return;
    gtk_widget_destroy(std::exchange(shell.launch_frame, nullptr));
    if (shell.drawn) std::exchange(shell.drawn, nullptr)();
}

WebAddresses web_addresses() {
    return resolve_web_addresses(
        settings_file(), {VELMORA_DEFAULT_API_BASE_URL, VELMORA_DEFAULT_SITE_BASE_URL}, std::cerr);
}

// What the page needs before its first script runs, as JSON so that no setting can break out
// of the literal.
std::string config_script(const WebAddresses& addresses) {
    const nlohmann::json config = {
        {"apiBaseUrl", addresses.api_base_url},
        {"siteBaseUrl", addresses.site_base_url},
    };
    return "window.__VELMORA_CONFIG__ = Object.freeze(" + config.dump() + ");";
}

void open_in_browser(const char* uri) {
    try {
        open_with_desktop(uri);
    } catch (const std::exception& error) {
        std::cerr << "Cannot open " << uri << " in the browser: " << error.what() << '\n';
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    switch (decide_navigation(uri ? uri : "")) {
        case Navigation::Allow:
            // The interface lives in one window; a second one is never opened.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                webkit_policy_decision_use(decision);
                return TRUE;
            }
            break;
        case Navigation::OpenInBrowser:
            open_in_browser(uri);
            break;
        case Navigation::Drop:
            break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open() asks for a new view without a policy decision first. No second view is ever
// made; web addresses go to the browser as links do.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && decide_navigation(uri) == Navigation::OpenInBrowser) open_in_browser(uri);
    return nullptr;
}

// A web view with the bridge, the page settings and the navigation policy. Views made for an
// automation session get the same setup, so tests drive what the user gets.
WebKitWebView* make_view(Shell& shell, bool automated) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(shell.config_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                              "user-content-manager", manager,
                                              "is-controlled-by-automation", automated, nullptr));
    connect_bridge(view, manager, *shell.commands);
    g_object_unref(manager);
    // window.open after an awaited call (an export address, a site page) has lost its user
    // gesture; the navigation policy below decides what happens to it instead.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), shell.window);
    // Only the launch frame hangs on this message, so any frame of the page may send it.
    webkit_user_content_manager_register_script_message_handler(manager, "drawn");
    const auto drop = +[](gpointer data) { drop_launch_frame(*static_cast<Shell*>(data)); };
    g_signal_connect_swapped(manager, "script-message-received::drawn", G_CALLBACK(drop), &shell);
    // A failed load still gets WebKit's own error page.
    const auto drop_on_failure = +[](gpointer data) -> gboolean {
        drop_launch_frame(*static_cast<Shell*>(data));
        return FALSE;
    };
    g_signal_connect_swapped(view, "load-failed", G_CALLBACK(drop_on_failure), &shell);
    g_signal_connect_swapped(view, "web-process-terminated", G_CALLBACK(drop), &shell);
    return view;
}

void show_view(Shell& shell, WebKitWebView* view) {
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(shell.overlay)))
        gtk_container_remove(GTK_CONTAINER(shell.overlay), old);
    gtk_container_add(GTK_CONTAINER(shell.overlay), GTK_WIDGET(view));
    gtk_widget_show_all(shell.window);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    WebKitWebView* view = make_view(shell, true);
    show_view(shell, view);
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app_info::kProductName);
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(app_info::kVersion, "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major),
                                        static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

WebKitWebContext* make_context(const std::filesystem::path& data_dir, const ShellOptions& options,
                               const CommandTable& commands, const WebAddresses& addresses) {
    // Local storage and caches live in the data directory, so settings survive restarts.
    const auto webview_dir = data_dir / "webview";
    g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
        "base-data-directory", (webview_dir / "data").c_str(), "base-cache-directory",
        (webview_dir / "cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    enable_sandbox(context, options.sandbox, std::cerr);
    register_schemes(context, data_dir / "cards", commands, addresses.api_base_url);
    webkit_web_context_set_automation_allowed(context, options.automation);
    return context;
}

// The desktop's language, for the few words the window says before the page can.
bool desktop_speaks_chinese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = g_getenv(name); value && *value)
            return std::string_view(value).starts_with("zh");
    return false;
}

// Says why the practice could not be opened, in a dialog of its own since the window has not
// shown; whether to try again, as after the clinic server comes back.
bool ask_to_try_again(const std::string& failure) {
    const bool zh = desktop_speaks_chinese();
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
        zh ? "维墨中医无法打开诊所记录" : "Velmora cannot open the practice");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", failure.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), zh ? "退出" : "Quit", GTK_RESPONSE_CLOSE,
                           zh ? "重试" : "Try again", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_title(GTK_WINDOW(dialog), "Velmora / 维墨中医");
    const bool again = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(dialog);
    return again;
}

}  // namespace

std::optional<ShellOptions> init_shell(int& argc, char**& argv) {
    // A blank window is what WebKit's compositing gives on software GL and under Xvfb.
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    // Without compositing nothing in this process draws with GL, yet GDK would load the GL driver
    // at start to rank the screen's visuals, and WebKit again when the page starts loading (a
    // quarter of a second before the first paint, and some 20 MB). GDK reads its switch in gtk_init
    // only; EGL picks its drivers once, at its first call, which is made here with none listed.
    // Both switches are taken back at once, so that the web process, which paints through EGL,
    // and programs started from here (the desktop's opener, a browser) keep their GL.
    const bool gl_off =
        !g_getenv("GDK_GL") && std::string_view(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) != "0";
    if (gl_off) {
        g_setenv("GDK_GL", "disable", TRUE);
        const char* vendors = g_getenv(kEglVendors);
        const std::optional<std::string> kept =
            vendors ? std::optional<std::string>(vendors) : std::nullopt;
        g_setenv(kEglVendors, "/nonexistent/no-gl-in-the-window-process.json", TRUE);
        eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (kept)
            g_setenv(kEglVendors, kept->c_str(), TRUE);
        else
            g_unsetenv(kEglVendors);
    }
    gboolean automation = FALSE;
    const GOptionEntry options[] = {{"automation", 0, 0, G_OPTION_ARG_NONE, &automation,
                                     "Let WebKitWebDriver control the window", nullptr},
                                    {}};
    // The program name and class make the window's WM_CLASS, which the menu entry's
    // StartupWMClass names; the icon is the one the package installs in the icon theme.
    g_set_prgname(app_info::kIdentifier);
    g_set_application_name(app_info::kProductName);
    g_autoptr(GError) error = nullptr;
    const bool initialised = gtk_init_with_args(&argc, &argv, nullptr, options, nullptr, &error);
    if (gl_off) g_unsetenv("GDK_GL");
    if (!initialised) {
        std::cerr << "Failed to run the application: "
                  << (error ? error->message : "cannot initialise GTK") << '\n';
        return std::nullopt;
    }
    gdk_set_program_class(app_info::kIdentifier);  // GTK's own would be capitalised
    gtk_window_set_default_icon_name(app_info::kIdentifier);
    // Once the environment is settled: the check's thread copies it for bubblewrap.
    return ShellOptions{automation != FALSE, check_sandbox()};
}

int run_window(const ShellOptions& options, const std::filesystem::path& data_dir,
               const CommandTable& commands, SingleInstance& instance,
               const std::function<void()>& prepare, std::function<void()> drawn) {
    const WebAddresses addresses = web_addresses();
    Shell shell{.commands = &commands,
                .window = gtk_window_new(GTK_WINDOW_TOPLEVEL),
                .overlay = gtk_overlay_new(),
                .launch_frame = make_launch_frame(),
                .context = nullptr,
                .config_script = config_script(addresses),
                .drawn = nullptr};
    gtk_container_add(GTK_CONTAINER(shell.window), shell.overlay);
    gtk_overlay_add_overlay(GTK_OVERLAY(shell.overlay), shell.launch_frame);
    // What the user does meanwhile goes to the page, which is underneath.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(shell.overlay), shell.launch_frame, TRUE);
    g_timeout_add_seconds(
        kLaunchFrameLimitSeconds,
        [](gpointer data) {
            drop_launch_frame(*static_cast<Shell*>(data));
            return G_SOURCE_REMOVE;
        },
        &shell);
    shell.context = make_context(data_dir, options, commands, addresses);
    handle_downloads(shell.context, options.automation ? SaveMode::Straight : SaveMode::Ask);
    gtk_widget_set_name(shell.window, app_info::kMainWindowLabel);
    gtk_window_set_role(GTK_WINDOW(shell.window), app_info::kMainWindowLabel);
    gtk_window_set_title(GTK_WINDOW(shell.window), "Velmora / 维墨中医");
    gtk_window_set_default_size(GTK_WINDOW(shell.window), 1280, 800);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    instance.raise_on_request(GTK_WINDOW(shell.window));
    if (options.automation)
        g_signal_connect(shell.context, "automation-started", G_CALLBACK(on_automation_started),
                         &shell);

    WebKitWebView* view = make_view(shell, false);
    webkit_web_view_load_uri(view, kStartPage);
    // Asked while the shell above still stands: the dialog's own loop runs its timers.
    for (;;) {
        try {
            prepare();
            break;
        } catch (const std::exception& failure) {
            if (!ask_to_try_again(failure.what())) throw;
        }
    }
    // What waits for the first frame needs the data; the frame may have come meanwhile.
    shell.drawn = std::move(drawn);
    if (!shell.launch_frame) std::exchange(shell.drawn, nullptr)();
    show_view(shell, view);
    gtk_main();
    g_object_unref(shell.context);
    return 0;
}

}  // namespace velmora
