#include "shell/byte_bridge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/byte_call.h"
#include "shell/byte_upload.h"
#include "shell/url_policy.h"

namespace velmora {
namespace {

enum class Status : guint {
    Ok = 200,
    Accepted = 202,
    BadRequest = 400,
    Refused = 403,
    NotFound = 404,
    BadMethod = 405,
    TooLarge = 413,
    Failed = 500
};

void respond(WebKitURISchemeRequest* request, const std::string& policy, Status status,
             const std::string& text) {
    auto* copy = new std::string(text);
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
    const char* type = status == Status::Ok ? "application/json" : "text/plain; charset=utf-8";
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

std::string too_large() {
    return "the request body is larger than " + std::to_string(kMaxByteCallBody / (1024 * 1024)) +
           " MB";
}

// The uploads under way in chunks; the app has one web context, and this is its only taker.
Uploads& uploads() {
    static Uploads open;
    return open;
}

// Drops abandoned uploads while there are any, so that their bytes do not stay for good.
void watch_uploads() {
    static bool watching = false;
    if (watching || uploads().open() == 0) return;
    watching = true;
    g_timeout_add_seconds(
        static_cast<guint>(Uploads::kAbandonedAfterMs / 1000),
        [](gpointer) -> gboolean {
            uploads().drop_abandoned(g_get_monotonic_time() / 1000);
            watching = uploads().open() > 0;
            return watching ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        nullptr);
}

// One chunk of an upload: the bytes go after those received so far.
struct Chunk {
    std::string upload;
    ChunkRange range;
    std::vector<std::uint8_t>* bytes;  // lent by `uploads()` until the chunk is settled
    bool read = false;
};

// One call on its way through a worker thread and back. The request and its body stream are
// released on the main loop, where WebKit made them, when the answer has gone.
struct ByteCallTask {
    const CommandTable* commands;
    const std::string* policy;
    ByteCall call;
    WebKitURISchemeRequest* request;
    GInputStream* body;  // null for an empty body
    gint64 announced_size;
    std::optional<Chunk> chunk;
    Status status = Status::Failed;
    std::string answer;
};

// Appends the body to `bytes`, or stops with `overflow` as soon as it exceeds `limit` bytes.
bool read_body(GInputStream* stream, gint64 announced, std::size_t limit,
               const std::string& overflow, std::vector<std::uint8_t>& bytes,
               std::string& problem) {
    const std::size_t start = bytes.size();
    std::size_t size = start;
    bytes.resize(start + (announced > 0 && static_cast<std::size_t>(announced) <= limit
                              ? static_cast<std::size_t>(announced) + 1
                              : std::min<std::size_t>(limit + 1, 1 << 20)));
    for (;;) {
        if (size == bytes.size())
            bytes.resize(start + std::min((bytes.size() - start) * 2, limit + 1));
        g_autoptr(GError) error = nullptr;
        const gssize got =
            g_input_stream_read(stream, bytes.data() + size, bytes.size() - size, nullptr, &error);
        if (got < 0) {
            problem = std::string("the request body could not be read: ") + error->message;
            break;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
        if (size - start > limit) {
            problem = overflow;
            break;
        }
    }
    bytes.resize(problem.empty() ? size : start);
    return problem.empty();
}

void run_byte_call(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<ByteCallTask*>(data);
    std::vector<std::uint8_t> bytes;
    std::string problem;
    if (job->chunk) {
        Chunk& chunk = *job->chunk;
        const std::size_t length = chunk.range.end - chunk.range.first;
        if (job->body &&
            read_body(job->body, job->announced_size, length, "the chunk is longer than its range",
                      *chunk.bytes, problem) &&
            chunk.bytes->size() != chunk.range.end) {
            chunk.bytes->resize(chunk.range.first);
            problem = "the chunk is shorter than its range";
        }
        if (!job->body) problem = "the chunk is empty";
        chunk.read = problem.empty();
        if (chunk.read && chunk.range.end < chunk.range.total) {
            job->status = Status::Accepted;
            return g_task_return_boolean(task, TRUE);
        }
        if (chunk.read) bytes = std::move(*chunk.bytes);
    } else if (job->body) {
        read_body(job->body, job->announced_size, kMaxByteCallBody, too_large(), bytes, problem);
    }
    if (!problem.empty()) {
        job->status = problem == too_large() ? Status::TooLarge
                      : job->chunk           ? Status::BadRequest
                                             : Status::Failed;
        job->answer = std::move(problem);
    } else {
        Reply reply = job->commands->dispatch(job->call.command, job->call.args, std::move(bytes));
        job->status = reply.ok ? Status::Ok : Status::Failed;
        job->answer = std::move(reply.text);
    }
    g_task_return_boolean(task, TRUE);
}

void settle_byte_call(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<ByteCallTask*>(g_task_get_task_data(G_TASK(result)));
    if (job->chunk) {
        const Chunk& chunk = *job->chunk;
        uploads().settle(chunk.upload, chunk.read, chunk.range.end == chunk.range.total);
        watch_uploads();
    }
    respond(job->request, *job->policy, job->status, job->answer);
    g_clear_object(&job->body);
    g_clear_object(&job->request);
}

// The chunk a request carries, when it is one; a refusal when its headers are not right.
// (WebKit names no Content-Length here: the reader checks the length against the range.)
std::variant<std::monostate, Chunk, UploadRefusal> chunk_of(SoupMessageHeaders* headers,
                                                            const ByteCall& call) {
    const char* id = headers ? soup_message_headers_get_one(headers, "Velmora-Upload") : nullptr;
    const char* range = headers ? soup_message_headers_get_one(headers, "Content-Range") : nullptr;
    if (!id && !range) return std::monostate{};
    const auto parsed = range ? parse_content_range(range) : std::nullopt;
    const bool named = id && is_upload_id(id);
    if (!named || !parsed) {
        if (named) uploads().refuse(id);
        return UploadRefusal{400, "an upload chunk needs a Velmora-Upload id and a Content-Range"};
    }
    auto taken = uploads().take(id, call, *parsed, g_get_monotonic_time() / 1000);
    if (auto* refusal = std::get_if<UploadRefusal>(&taken)) return std::move(*refusal);
    return Chunk{id, *parsed, std::get<std::vector<std::uint8_t>*>(taken)};
}

}  // namespace

void answer_byte_call(WebKitURISchemeRequest* request, const CommandTable& commands,
                      const std::string& policy) {
    // The page that asks must be ours, and so must the origin the request was sent from: a
    // sandboxed frame within our page shares the view but not the origin. WebKit names the
    // origin on every request from another one ("null" from a sandbox) and on none from ours.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (!page || !is_app_address(page) || (origin && !is_app_origin(origin)))
        return respond(request, policy, Status::Refused,
                       "the bridge answers only velmora://localhost");
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0)
        return respond(request, policy, Status::BadMethod, "byte calls are sent with POST");
    auto call = parse_byte_call(webkit_uri_scheme_request_get_uri(request));
    if (!call) return respond(request, policy, Status::NotFound, "no such byte call address");
    const gint64 announced = soup_message_headers_get_content_length(headers);
    if (announced > static_cast<gint64>(kMaxByteCallBody))
        return respond(request, policy, Status::TooLarge, too_large());
    auto chunk = chunk_of(headers, *call);
    if (auto* refusal = std::get_if<UploadRefusal>(&chunk))
        return respond(request, policy, static_cast<Status>(refusal->status), refusal->text);

    auto* job = new ByteCallTask{&commands,
                                 &policy,
                                 std::move(*call),
                                 WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                 webkit_uri_scheme_request_get_http_body(request),
                                 announced};
    if (auto* taken = std::get_if<Chunk>(&chunk)) job->chunk = std::move(*taken);
    GTask* task = g_task_new(nullptr, nullptr, settle_byte_call, nullptr);
    g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<ByteCallTask*>(p); });
    g_task_run_in_thread(task, run_byte_call);
    g_object_unref(task);
}

}  // namespace velmora
