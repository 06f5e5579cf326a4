#include "shell/bridge.h"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/ipc_message.h"
#include "shell/reply_script.h"
#include "shell/url_policy.h"

namespace velmora {
namespace {

struct Bridge {
    WebKitWebView* view;
    const CommandTable* commands;
    std::string key;
    std::uint64_t last_slot = 0;
};

// Every frame of the page has a handler of its own, and WebKit tells us nothing about which one
// a message came from: a sandboxed or other-origin frame could reach the commands. So the top
// frame alone is given a key, which a frame of another origin cannot read, and its handler puts
// it in front of every message; a message without it is refused.
constexpr std::size_t kKeyLength = 32;

std::string random_key() {
    std::array<unsigned char, kKeyLength / 2> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("no random bytes for the bridge key");
    std::string key;
    for (const unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        key += hex;
    }
    return key;
}

// Wraps the top frame's postMessage before any of the page's scripts run. WebKit may hand the page
// a new handler object whenever the view's user content changes, so the wrapper goes on their
// prototype, which stays with the frame's window.
// A long reply arrives ahead of its answer through the reply function, in one or more parts
// (those of a cut array are joined; the columns of a table are made records again, a null
// standing for a column of nulls), and the answer names its slot: the wrapper resolves with the
// value itself then, and with the JSON text otherwise. Values are kept only while a message
// waits, so that neither one meant for a page since reloaded nor the parts of a failed handover
// stay. Records are filled key by key: the engine then sets one key on records of one shape at a
// time, several times faster than record by record.
std::string key_script(const std::string& key) {
    return "(() => {\n"
           "  const handlers = Object.getPrototypeOf(window.webkit.messageHandlers.ipc);\n"
           "  const post = handlers.postMessage;\n"
           "  const handed = new Map();\n"
           "  let waiting = 0;\n"
           "  Object.defineProperty(window, '" +
           std::string(kReplyFunction) +
           "', {\n"
           "    value([slot, part, keys, count]) {\n"
           "      if (waiting === 0) return;\n"
           "      let items = part;\n"
           "      if (keys) {\n"
           "        items = new Array(count);\n"
           "        for (let i = 0; i < count; i++) items[i] = {};\n"
           "        for (let k = 0; k < keys.length; k++) {\n"
           "          const key = keys[k];\n"
           "          const column = part[k];\n"
           "          if (typeof column === 'string') {\n"
           "            const values = column.split('\\x1f');\n"
           "            for (let i = 0; i < count; i++) {\n"
           "              const value = values[i];\n"
           "              items[i][key] = value === '\\x1e' ? null : value;\n"
           "            }\n"
           "          } else {\n"
           "            for (let i = 0; i < count; i++)\n"
           "              items[i][key] = column === null ? null : column[i];\n"
           "          }\n"
           "        }\n"
           "      }\n"
           "      if (!handed.has(slot)) handed.set(slot, items);\n"
           "      else for (const item of items) handed.get(slot).push(item);\n"
           "    },\n"
           "  });\n"
           "  const settled = () => {\n"
           "    waiting -= 1;\n"
           "    if (waiting === 0) handed.clear();\n"
           "  };\n"
           "  const take = (reply) => {\n"
           "    const found = typeof reply === 'number' && handed.has(reply);\n"
           "    const value = found ? handed.get(reply) : reply;\n"
           "    handed.delete(reply);\n"
           "    settled();\n"
           "    if (typeof reply === 'number' && !found)\n"
           "      throw new Error('the reply did not reach the page');\n"
           "    return value;\n"
           "  };\n"
           "  const fail = (error) => {\n"
           "    settled();\n"
           "    throw error;\n"
           "  };\n"
           "  Object.defineProperty(handlers, 'postMessage', {\n"
           "    value(message) {\n"
           "      if (typeof message !== 'string') return post.call(this, message);\n"
           "      waiting += 1;\n"
           "      return post.call(this, '" +
           key +
           "' + message).then(take, fail);\n"
           "    },\n"
           "  });\n"
           "})();";
}

// Compared in full whatever the first difference, so that timing tells nothing of the key.
bool starts_with_key(const char* text, const std::string& key) {
    if (strnlen(text, key.size()) < key.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(text[i] ^ key[i]);
    return difference == 0;
}

// The one answer to a message, or a reply on its way, from anywhere but the app's own page.
constexpr const char* kAppPageOnly = "the bridge answers only velmora://localhost";

// Messages up to this size are read on the main loop, so that one naming no command is answered
// at once; longer ones (a photo as a number array) are read on the worker.
constexpr std::size_t kReadOnMainLoop = 64 * 1024;

// One message on its way through a worker thread and back. The text is handed over as WebKit
// gave it: a card photo makes it tens of megabytes, not worth copying on the main thread.
struct Call {
    WebKitWebView* view;
    std::uint64_t slot;  // where a long reply is handed to the page
    const CommandTable* commands;
    char* text;
    const char* message;  // the text after the key
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::optional<IpcMessage> parsed;  // views into `text`; read once, wherever that happened
    Reply result;
    std::vector<std::string> scripts;  // a long reply as the scripts that hand it over

    // The WebKit objects go on the main loop, where they were made; the task that carries the
    // call may be freed last on its worker.
    void release_webkit_objects() {
        if (reply) webkit_script_message_reply_unref(std::exchange(reply, nullptr));
        g_clear_object(&context);
    }

    ~Call() {
        g_free(text);
        release_webkit_objects();
    }
};

void run_call(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* call = static_cast<Call*>(data);
    try {
        if (!call->parsed) call->parsed = parse_ipc_message(call->message);
        call->result = call->commands->dispatch(call->parsed->cmd, call->parsed->args);
    } catch (const std::exception& error) {
        call->result = {false, error.what()};
    }
    if (call->result.ok && call->result.text.size() >= kScriptReplySize) {
        if (auto scripts = reply_scripts(call->slot, call->result.text)) {
            call->scripts = std::move(*scripts);
            std::string().swap(call->result.text);
        }
    }
    g_task_return_boolean(task, TRUE);
}

// The answer to a message whose reply went ahead as scripts: its slot, once they have all run.
struct Handover {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::uint64_t slot;
    std::size_t running;
    std::string failure;
};

void handed_over(GObject* view, GAsyncResult* result, gpointer data) {
    auto* handover = static_cast<Handover*>(data);
    g_autoptr(GError) error = nullptr;
    // The script's own value is not used.
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    if (error && handover->failure.empty())
        handover->failure =
            std::string("the reply could not be handed to the page: ") + error->message;
    if (--handover->running > 0) return;
    if (!handover->failure.empty()) {
        webkit_script_message_reply_return_error_message(handover->reply,
                                                         handover->failure.c_str());
    } else {
        g_autoptr(JSCValue) slot =
            jsc_value_new_number(handover->context, static_cast<double>(handover->slot));
        webkit_script_message_reply_return_value(handover->reply, slot);
    }
    webkit_script_message_reply_unref(handover->reply);
    g_object_unref(handover->context);
    delete handover;
}

void answer(const Call* call) {
    if (!call->scripts.empty()) {
        const char* page = webkit_web_view_get_uri(call->view);
        if (!page || !is_app_address(page)) {
            webkit_script_message_reply_return_error_message(call->reply, kAppPageOnly);
            return;
        }
        // In the page's own world and top frame, where the wrapper of postMessage waits for them;
        // WebKit runs them in the order they are sent.
        auto* handover = new Handover{webkit_script_message_reply_ref(call->reply),
                                      JSC_CONTEXT(g_object_ref(call->context)),
                                      call->slot,
                                      call->scripts.size(),
                                      {}};
        for (const std::string& script : call->scripts)
            webkit_web_view_evaluate_javascript(call->view, script.data(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, handed_over, handover);
    } else if (call->result.ok) {
        // From bytes, JavaScriptCore makes a plain ASCII text its string at once; from a C string
        // it widens it to UTF-16 first.
        g_autoptr(GBytes) bytes =
            g_bytes_new_static(call->result.text.data(), call->result.text.size());
        g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(call->context, bytes);
        webkit_script_message_reply_return_value(call->reply, value);
    } else {
        webkit_script_message_reply_return_error_message(call->reply, call->result.text.c_str());
    }
}

void settle(GObject*, GAsyncResult* result, gpointer) {
    auto* call = static_cast<Call*>(g_task_get_task_data(G_TASK(result)));
    answer(call);
    call->release_webkit_objects();
}

// A short message that is malformed or names no command is answered without a worker: nothing
// would run there.
bool answered_at_once(Call& call) {
    if (std::strlen(call.message) > kReadOnMainLoop) return false;
    try {
        call.parsed = parse_ipc_message(call.message);
        if (call.commands->has(call.parsed->cmd)) return false;
        call.result = call.commands->dispatch(call.parsed->cmd, call.parsed->args);
    } catch (const std::exception& error) {
        call.result = {false, error.what()};
    }
    answer(&call);
    return true;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    const char* page = webkit_web_view_get_uri(bridge->view);
    if (!page || !is_app_address(page)) {
        webkit_script_message_reply_return_error_message(reply, kAppPageOnly);
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply,
                                                         "bridge messages must be JSON text");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    if (!starts_with_key(text, bridge->key)) {
        g_free(text);
        webkit_script_message_reply_return_error_message(reply, kAppPageOnly);
        return TRUE;
    }
    auto* call = new Call{bridge->view,
                          ++bridge->last_slot,
                          bridge->commands,
                          text,
                          text + bridge->key.size(),
                          webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                          std::nullopt,
                          {},
                          {}};
    if (answered_at_once(*call)) {
        delete call;
        return TRUE;
    }
    GTask* task = g_task_new(nullptr, nullptr, settle, nullptr);
    g_task_set_task_data(task, call, [](gpointer p) { delete static_cast<Call*>(p); });
    g_task_run_in_thread(task, run_call);
    g_object_unref(task);
    return TRUE;
}

}  // namespace

void connect_bridge(WebKitWebView* view, WebKitUserContentManager* manager,
                    const CommandTable& commands) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
    auto* bridge = new Bridge{view, &commands, random_key()};
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        key_script(bridge->key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    g_signal_connect_data(
        manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), bridge,
        [](gpointer p, GClosure*) { delete static_cast<Bridge*>(p); }, GConnectFlags{});
}

}  // namespace velmora
