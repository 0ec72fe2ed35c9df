#include "shell/page_scheme.hpp"

#include <future>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/preview/media_preview.hpp"
#include "core/preview/state.hpp"
#include "shell/font_scheme.hpp"
#include "shell/font_stacks.hpp"
#include "shell/glib_handles.hpp"
#include "shell/installed_fonts.hpp"
#include "shell/local_image_address.hpp"
#include "shell/local_image_scheme.hpp"
#include "shell/page_address.hpp"
#include "shell/pdf_address.hpp"
#include "shell/timeline.hpp"

namespace brevora::shell {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* uri) {
    gerror_ptr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the stored page", uri));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// The stored stylesheets as they are served: their font stacks without the families that this machine lacks. Asking
// fontconfig about them takes the program's main thread milliseconds per stylesheet, and the engine asks for each
// stylesheet twice (once as its preload scanner looks ahead, once as it parses) while the scripts queued behind it
// wait; a thread of its own does it once, while the web process starts.
using ServedStyles = std::vector<std::pair<std::string_view, std::string>>;

ServedStyles serve_styles(PageTable table) {
    ServedStyles styles;
    for (const PageFile& file : table) {
        if (content_type_for(file.path) != "text/css")
            continue;
        auto plain = decompress(file);
        if (plain)
            styles.emplace_back(file.path, without_missing_families(plain.value(), fontconfig_lacks_family));
    }
    return styles;
}

std::shared_future<ServedStyles> start_serving_styles(PageTable table) {
    try {
        return std::async(std::launch::async, serve_styles, table).share();
    } catch (const std::system_error&) {
        std::promise<ServedStyles> styles;
        styles.set_value(serve_styles(table));
        return styles.get_future().share();
    }
}

// What the scheme serves: the stored page, the images that a Markdown file shows from the disk, the previewed
// image's first screen, and the previewed font's pictures.
struct SchemeSources {
    const PageTable& table;
    StatesOfView states_of;
    std::shared_future<ServedStyles> styles;
};

// The file's content as served: a stylesheet as serve_styles made it, anything else as it is stored.
core::result<std::string> served_content(const SchemeSources& sources, const PageFile& file) {
    if (content_type_for(file.path) == "text/css") {
        for (const auto& [path, style] : sources.styles.get()) {
            if (path == file.path)
                return style;
        }
    }
    return decompress(file);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer sources_pointer) noexcept {
    const auto& sources = *static_cast<const SchemeSources*>(sources_pointer);
    const auto& table = sources.table;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const bool local_image = uri != nullptr && std::string_view(uri).starts_with(local_image_prefix);
    const bool first_screen = uri != nullptr && std::string_view(uri).starts_with(first_screen_address);
    const bool startup_picture = uri != nullptr && std::string_view(uri).starts_with(core::startup_picture_address);
    const bool document_picture = uri != nullptr && std::string_view(uri).starts_with(document_picture_prefix);
    const bool pdf = uri != nullptr && std::string_view(uri).starts_with(pdf_prefix);
    const bool font_picture = uri != nullptr && std::string_view(uri).starts_with(core::font_picture_prefix);
    if (local_image || first_screen || startup_picture || document_picture || pdf || font_picture) {
        const core::PreviewState* states = sources.states_of(webkit_uri_scheme_request_get_web_view(request));
        if (states == nullptr) {
            finish_not_found(request, uri);
            return;
        }
        if (local_image)
            serve_local_image(request, *states);
        else if (first_screen)
            serve_first_screen(request, *states);
        else if (document_picture)
            serve_document_picture(request, *states);
        else if (pdf)
            serve_pdf_part(request, *states);
        else if (font_picture)
            serve_font_picture(request, *states);
        else
            serve_startup_picture(request, *states);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    const PageFile* file =
        uri != nullptr && path != nullptr && is_stored_page_uri(uri) ? find_page_file(table, path) : nullptr;
    if (file == nullptr) {
        finish_not_found(request, uri != nullptr ? uri : "");
        return;
    }
    // The first request shows the web process up and its page on the way.
    if (file->path == "/index.html")
        timeline_mark("page-requested");
    auto plain = served_content(sources, *file);
    if (!plain) {
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, plain.message().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }

    std::string type(content_type_for(file->path));

    auto size = static_cast<gint64>(plain->size());
    gbytes_ptr bytes(g_bytes_new(plain->data(), plain->size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", page_content_security_policy);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const PageTable& table, StatesOfView states_of) {
    std::string scheme(page_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request,
                                           new SchemeSources{table, std::move(states_of), start_serving_styles(table)},
                                           [](gpointer sources) { delete static_cast<SchemeSources*>(sources); });
    // Other schemes' documents may not show or embed the stored files.
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
    // The media element plays the previewed video or song from its file: URL (the engine's media back-end takes
    // no other scheme of a program's own), which only a local page may load; the page's policy still keeps every
    // other file: URL out of its images, styles and scripts.
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace brevora::shell
