/*
 * Answers the web view's requests for two custom schemes from embedded data and from files on
 * disk. Both handlers check the address first, then turn the path into something to send. Embedded
 * files and disk files meet in finish(), which builds the response and its headers; refusals
 * become load errors through refuse(). The handlers' own data is allocated at registration and
 * deleted by the context, but the command table is only pointed to, so it must outlive the
 * context.
 */
#include "shell/schemes.h"

#include <string>

#include "platform/web_address.h"
#include "shell/asset_path.h"
#include "shell/builtin_files.h"
#include "shell/byte_bridge.h"
#include "shell/content_policy.h"
#include "shell/content_type.h"
#include "shell/document_fonts.h"

namespace velmora {
namespace {

// What the velmora:// handler needs: the command table for byte calls, and the content policy
// every answer carries.
struct Builtin {
    const CommandTable* commands;
    std::string policy;
};

bool from_localhost(WebKitURISchemeRequest* request) {
    const auto parts = split_url(webkit_uri_scheme_request_get_uri(request));
    return parts && parts->host == "localhost" && parts->userinfo.empty() && parts->port == -1;
}

void refuse(WebKitURISchemeRequest* request, const char* why) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
    webkit_uri_scheme_request_finish_error(request, error);
}

// The content type goes into the headers as well, where fetch() and the module loader look;
// `policy`, when given, is the answer's content policy.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
            std::string_view path, const std::string* policy) {
    const std::string type(content_type_for(path));
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
    // Takes over the caller's reference to the stream: the response holds its own by now.
    g_object_unref(stream);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    // The response takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve_file(WebKitURISchemeRequest* request, const std::filesystem::path& file,
                const std::string* policy) {
    g_autoptr(GFile) gfile = g_file_new_for_path(file.c_str());
    g_autoptr(GError) error = nullptr;
    GFileInputStream* stream = g_file_read(gfile, nullptr, &error);
    if (!stream) return webkit_uri_scheme_request_finish_error(request, error);
    std::error_code size_error;
    const auto size = std::filesystem::file_size(file, size_error);
    // A size of -1 tells WebKit the length is unknown, so a file that opened is still sent when
    // its size cannot be read.
    finish(request, G_INPUT_STREAM(stream), size_error ? -1 : static_cast<gint64>(size),
           file.native(), policy);
}

void serve_builtin(WebKitURISchemeRequest* request, gpointer handler) {
    const auto& builtin = *static_cast<const Builtin*>(handler);
    if (!from_localhost(request)) return refuse(request, "unknown host");
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path ? raw_path : "";
    // Byte calls are matched before fonts and embedded files. The slash counts: "/ipc/x" is a
    // call, while "/ipc" goes on to the file lookups.
    if (path.substr(0, 5) == "/ipc/")
        return answer_byte_call(request, *builtin.commands, builtin.policy);
    if (const auto font = document_font_for(path))
        return serve_file(request, *font, &builtin.policy);
    const EmbeddedFile* file = find_builtin_file(embedded_ui_files(), path);
    if (!file) return refuse(request, "the interface is missing from this build");
    try {
        // The bytes point into this string without copying it, so it lives on the heap until their
        // last reference goes, which can be after this handler has returned.
        auto* data = new std::string(decompress(*file));
        g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
            data->data(), data->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
            data);
        // The type comes from the found file's own path, since the request may name a screen such
        // as /patients, which has no extension.
        finish(request, g_memory_input_stream_new_from_bytes(bytes),
               static_cast<gint64>(g_bytes_get_size(bytes)), file->path, &builtin.policy);
    } catch (const std::exception& error) {
        // An exception must not leave through WebKit's C code, so a failed decompression becomes a
        // refusal.
        refuse(request, error.what());
    }
}

void serve_asset(WebKitURISchemeRequest* request, gpointer cards_dir) {
    if (!from_localhost(request)) return refuse(request, "unknown host");
    const auto file = card_file_for(*static_cast<const std::filesystem::path*>(cards_dir),
                                    webkit_uri_scheme_request_get_path(request));
    if (!file) return refuse(request, "only card pictures can be shown");
    // Pictures go out without a content policy, hence the null.
    serve_file(request, *file, nullptr);
}

}  // namespace

void register_schemes(WebKitWebContext* context, const std::filesystem::path& cards_dir,
                      const CommandTable& commands, std::string_view api_base_url) {
    webkit_web_context_register_uri_scheme(context, "velmora", serve_builtin,
                                           new Builtin{&commands, content_policy(api_base_url)},
                                           [](gpointer p) { delete static_cast<Builtin*>(p); });
    // The folder's path is copied, so the caller's may go once this returns.
    webkit_web_context_register_uri_scheme(
        context, "asset", serve_asset, new std::filesystem::path(cards_dir),
        [](gpointer p) { delete static_cast<std::filesystem::path*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Pages of a secure scheme may not load insecure content, so the pictures' scheme is marked
    // secure too.
    webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
}

}  // namespace velmora
