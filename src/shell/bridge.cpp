#include "shell/bridge.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "shell/ipc_message.h"
#include "shell/url_policy.h"

namespace velmora {
namespace {

struct Bridge {
    WebKitWebView* view;
    const CommandTable* commands;
};

// Messages up to this size are read on the main loop, so that one naming no command is answered
// at once; longer ones (a photo as a number array) are read on the worker.
constexpr std::size_t kReadOnMainLoop = 64 * 1024;

// One message on its way through a worker thread and back. The text is handed over as WebKit
// gave it: a card photo makes it tens of megabytes, not worth copying on the main thread.
struct Call {
    const CommandTable* commands;
    char* text;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::optional<IpcMessage> message;  // views into `text`; read once, wherever that happened
    Reply result;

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
        if (!call->message) call->message = parse_ipc_message(call->text);
        call->result = call->commands->dispatch(call->message->cmd, call->message->args);
    } catch (const std::exception& error) {
        call->result = {false, error.what()};
    }
    g_task_return_boolean(task, TRUE);
}

void answer(const Call* call) {
    if (call->result.ok) {
        g_autoptr(JSCValue) value = jsc_value_new_string(call->context, call->result.text.c_str());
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
    if (std::strlen(call.text) > kReadOnMainLoop) return false;
    try {
        call.message = parse_ipc_message(call.text);
        if (call.commands->has(call.message->cmd)) return false;
        call.result = call.commands->dispatch(call.message->cmd, call.message->args);
    } catch (const std::exception& error) {
        call.result = {false, error.what()};
    }
    answer(&call);
    return true;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    const auto* bridge = static_cast<const Bridge*>(data);
    const char* page = webkit_web_view_get_uri(bridge->view);
    if (!page || !is_app_address(page)) {
        webkit_script_message_reply_return_error_message(
            reply, "the bridge answers only velmora://localhost");
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply,
                                                         "bridge messages must be JSON text");
        return TRUE;
    }
    auto* call = new Call{bridge->commands,
                          jsc_value_to_string(value),
                          webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                          std::nullopt,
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
    g_signal_connect_data(
        manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message),
        new Bridge{view, &commands}, [](gpointer p, GClosure*) { delete static_cast<Bridge*>(p); },
        GConnectFlags{});
}

}  // namespace velmora
