#include "shell/local_image_scheme.hpp"

#include <functional>
#include <memory>
#include <string>

#include "core/preview/local_image.hpp"
#include "core/preview/state.hpp"
#include "core/text/path_text.hpp"
#include "shell/glib_handles.hpp"
#include "shell/local_image_address.hpp"
#include "shell/page_scheme.hpp"

namespace brevora::shell {
namespace {

// Which file a local-image address names: the path the previewed file's folder gives its source.
core::result<std::string> local_image_file(const char* uri, const core::PreviewState& state) {
    auto reference = uri != nullptr ? local_image_reference(uri) : std::nullopt;
    if (!reference) {
        return core::error{"not an image address"};
    }
    const auto document = state.file_path.path();
    if (!document) {
        return core::error{"no document to take the image from"};
    }
    auto path = core::local_image_path(*document, *reference);
    if (!path) {
        return path;
    }
    // A relative path is taken from the folder the previewed file's path came with.
    return core::path_in_folder(path.value(), state.file_path.folder());
}

void finish_with_image(WebKitURISchemeRequest* request, core::result<core::Picture> image) {
    if (!image) {
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, image.message().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    auto size = static_cast<gint64>(image->bytes.size());
    // The bytes move into the GBytes' owner: a large image is not copied a second time.
    auto* owned = new std::string(std::move(image->bytes));
    gbytes_ptr bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), image->mime_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", image->mime_type.c_str());
    // An SVG shown as an image loads nothing and runs nothing; should it ever be opened as a document, it is still
    // held to the page's policy.
    soup_message_headers_append(headers, "Content-Security-Policy", page_content_security_policy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One image on its way through a worker thread: the file it reads, how, then what the page gets.
struct ImageJob {
    std::function<core::result<core::Picture>()> read;
    core::result<core::Picture> image = core::error{"not read"};
};

void read_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    auto* job = static_cast<ImageJob*>(data);
    try {
        job->image = job->read();
    } catch (const std::exception& failure) {
        job->image = core::error{std::string("Cannot read image: ") + failure.what()};
    }
    g_task_return_boolean(task, TRUE);
}

void on_image_read(GObject* request, GAsyncResult* result, gpointer) noexcept {
    auto* job = static_cast<ImageJob*>(g_task_get_task_data(G_TASK(result)));
    try {
        finish_with_image(WEBKIT_URI_SCHEME_REQUEST(request), std::move(job->image));
    } catch (...) {
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the image could not be served"));
        webkit_uri_scheme_request_finish_error(WEBKIT_URI_SCHEME_REQUEST(request), error.get());
    }
}

}  // namespace

void serve_picture_from_worker(WebKitURISchemeRequest* request, std::function<core::result<core::Picture>()> read) {
    auto task = adopt(g_task_new(request, nullptr, on_image_read, nullptr));
    g_task_set_task_data(task.get(), new ImageJob{std::move(read)},
                         [](gpointer data) { delete static_cast<ImageJob*>(data); });
    g_task_run_in_thread(task.get(), read_on_worker);
}

void serve_local_image(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    auto path = local_image_file(webkit_uri_scheme_request_get_uri(request), state);
    if (!path) {
        finish_with_image(request, core::error{std::move(path).take_message()});
        return;
    }
    serve_picture_from_worker(request, [file = std::move(path).value()] { return core::local_image_for_page(file); });
}

namespace {

// Serves a picture that start-up makes beside the record (made, copied out of FileState): the worker waits until it
// is made.
void serve_made_picture(WebKitURISchemeRequest* request, std::shared_future<core::FirstScreen> made,
                        const char* missing) {
    serve_picture_from_worker(request, [made = std::move(made), missing]() -> core::result<core::Picture> {
        const std::shared_ptr<const core::Picture> picture = made.get();
        if (!picture)
            return core::error{missing};
        return *picture;
    });
}

}  // namespace

void serve_first_screen(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    serve_made_picture(request, state.file_state.first_screen(), "the previewed file has no first screen");
}

void serve_startup_picture(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    serve_made_picture(request, state.file_state.picture(), "the previewed file has no decoded picture");
}

}  // namespace brevora::shell
