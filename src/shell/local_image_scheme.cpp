/*
 * Answers the page's requests for pictures and PDF text, which it gets from files or from work
 * begun at start-up. A serve function checks the address and the state on the calling thread, then
 * packs what the job needs into a closure. serve_made_picture runs that closure as a GTask on a
 * worker, and on_made passes its result to finish_with_picture back in the caller's main context.
 * Local images leave by another way, through serve_document_image. Failures travel as core::error
 * values and become request errors in finish_with_picture.
 */
#include "shell/local_image_scheme.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/preview/local_images.hpp"
#include "core/preview/office_document.hpp"
#include "core/preview/pdf_reader.hpp"
#include "core/preview/state.hpp"
#include "core/text/path_text.hpp"
#include "shell/document_images.hpp"
#include "shell/glib_handles.hpp"
#include "shell/local_image_address.hpp"
#include "shell/page_address.hpp"
#include "shell/page_scheme.hpp"
#include "shell/pdf_address.hpp"

namespace brevora::shell {

void finish_with_picture(WebKitURISchemeRequest* request, const core::result<core::SharedPicture>& picture) {
    // There are two ways to have nothing to serve: an error result, which brings its own message,
    // and a success that holds a null pointer, which gets a fixed one. Both finish the request as
    // not found, and past this point the picture can be dereferenced.
    if (!picture || !picture.value()) {
        const char* reason = picture ? "no picture" : picture.message().c_str();
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const core::SharedPicture& image = picture.value();
    // The bytes stay with the shared picture, which every request for the same file shares: never copied.
    auto* owner = new core::SharedPicture(image);
    // The GBytes points straight into the picture's bytes. Its free function deletes owner, the
    // heap-held shared pointer, only when the last reference to the GBytes goes, so the bytes
    // outlive this function while the stream still reads them.
    gbytes_ptr bytes(g_bytes_new_with_free_func(
        image->bytes.data(), image->bytes.size(), [](gpointer data) { delete static_cast<core::SharedPicture*>(data); },
        owner));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(image->bytes.size())));
    webkit_uri_scheme_response_set_content_type(response.get(), image->mime_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", image->mime_type.c_str());
    // An SVG shown as an image loads nothing and runs nothing; should it ever be opened as a document, it is still
    // held to the page's policy.
    soup_message_headers_append(headers, "Content-Security-Policy", page_content_security_policy);
    // Holds the engine to the declared type, so that bytes from a document are not taken for some
    // other kind of content.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The page reads a PDF page's words with fetch, from its own host to this one: only the stored page may.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(page_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

namespace {

// A picture made on a worker thread (one that start-up makes beside the record, or one that a helper reads), on its
// way to the page.
struct MadeJob {
    std::function<core::result<core::SharedPicture>()> make;
    // Written by the worker before the task returns and read by on_made only afterwards, so it
    // needs no lock.
    core::result<core::SharedPicture> picture = core::error{"not made"};
};

// Runs on the worker thread. An exception that left this noexcept function would end the process,
// so a std::exception is turned into an error result, which the page sees as a failed request.
void wait_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    auto* job = static_cast<MadeJob*>(data);
    try {
        job->picture = job->make();
    } catch (const std::exception& failure) {
        job->picture = core::error{std::string("Cannot read image: ") + failure.what()};
    }
    // TRUE says only that the job has run; whether it succeeded stands in job->picture. Returning
    // is what makes GTask call on_made.
    g_task_return_boolean(task, TRUE);
}

// Called in the main context that was current when the task was created. The job belongs to the
// task and is still alive here.
void on_made(GObject* request, GAsyncResult* result, gpointer) noexcept {
    auto* job = static_cast<MadeJob*>(g_task_get_task_data(G_TASK(result)));
    try {
        finish_with_picture(WEBKIT_URI_SCHEME_REQUEST(request), job->picture);
    } catch (...) {
        // The request must be finished even when building the response throws, or the page would
        // wait for it without end. finish_with_picture finishes the request as its last step, so a
        // throw before that leaves it open for this one.
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the image could not be served"));
        webkit_uri_scheme_request_finish_error(WEBKIT_URI_SCHEME_REQUEST(request), error.get());
    }
}

// Serves the picture that make makes on a worker thread; the task holds the request until it is finished.
void serve_made_picture(WebKitURISchemeRequest* request, std::function<core::result<core::SharedPicture>()> make) {
    // The task takes its own reference to the request as its source object. The reference held
    // here may go at the end of the function, since g_task_run_in_thread keeps the task alive
    // until on_made has run.
    auto task = adopt(g_task_new(request, nullptr, on_made, nullptr));
    g_task_set_task_data(task.get(), new MadeJob{std::move(make)},
                         [](gpointer data) { delete static_cast<MadeJob*>(data); });
    g_task_run_in_thread(task.get(), wait_on_worker);
}

// Serves a picture that start-up makes beside the record (made, copied out of FileState): a worker waits until it
// is made.
void serve_made_picture(WebKitURISchemeRequest* request, std::shared_future<core::SharedPicture> made,
                        const char* missing) {
    // The closure keeps missing as a bare pointer and reads it later on the worker, so callers
    // must pass text that lives that long, such as a string literal.
    serve_made_picture(request, [made = std::move(made), missing]() -> core::result<core::SharedPicture> {
        // Blocks the worker until start-up has set the future. An exception stored in the future
        // is thrown again here and caught in wait_on_worker.
        core::SharedPicture picture = made.get();
        if (!picture)
            return core::error{missing};
        return picture;
    });
}

}  // namespace

void serve_picture_from_worker(WebKitURISchemeRequest* request, std::function<core::result<core::Picture>()> read) {
    // Moves the picture that read returns into a shared one, the form that finish_with_picture
    // takes, without copying its bytes.
    serve_made_picture(request, [read = std::move(read)]() -> core::result<core::SharedPicture> {
        core::result<core::Picture> picture = read();
        if (!picture)
            return core::error{std::move(picture).take_message()};
        return std::make_shared<const core::Picture>(std::move(picture).value());
    });
}

void serve_local_image(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto reference = uri != nullptr ? local_image_reference(uri) : std::nullopt;
    if (!reference) {
        finish_with_picture(request, core::error{"not an image address"});
        return;
    }
    // The image's source is resolved against the previewed file, so without a file path there is
    // nothing to look beside.
    if (!state.file_path.path()) {
        finish_with_picture(request, core::error{"no document to take the image from"});
        return;
    }
    serve_document_image(request, *reference, state);
}

void serve_document_picture(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto part = uri != nullptr ? document_picture_part(uri) : std::nullopt;
    const auto document = state.file_path.path();
    if (!part || !document) {
        finish_with_picture(request, core::error{"not a picture of the previewed document"});
        return;
    }
    // The path and the part name are captured by value, because the worker may run after this
    // function has returned and must not reach into state or the request's address.
    serve_made_picture(request,
                       [path = core::path_in_folder(*document, state.file_path.folder()),
                        part = *part]() -> core::result<core::SharedPicture> {
                           core::result<core::Picture> picture = core::office_document_picture(path, part);
                           if (!picture)
                               return core::error{std::move(picture).take_message()};
                           return std::make_shared<const core::Picture>(std::move(picture).value());
                       });
}

void serve_pdf_part(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::optional<PdfPart> part = uri != nullptr ? pdf_part(uri) : std::nullopt;
    const auto document = state.file_path.path();
    if (!part || !document) {
        // When both are missing, the address is the one reported.
        finish_with_picture(request, core::error{!part ? "not a PDF address" : "no document to read"});
        return;
    }
    serve_made_picture(request,
                       [part = *part, file = core::path_in_folder(
                                          *document, state.file_path.folder())]() -> core::result<core::SharedPicture> {
                           core::result<core::Picture> made = core::error{"no such part"};
                           // Any kind other than Page is answered with the page's words.
                           if (part.kind == PdfPart::Kind::Page) {
                               made = core::pdf_page_picture(file, part.page, part.width);
                           } else {
                               core::result<std::string> words = core::pdf_page_words(file, part.page);
                               if (!words)
                                   return core::error{std::move(words).take_message()};
                               // The JSON text travels as a Picture with its own MIME type, so it
                               // takes the same way back to the page as an image does.
                               made = core::Picture{"application/json", std::move(words).value()};
                           }
                           if (!made)
                               return core::error{std::move(made).take_message()};
                           return std::make_shared<const core::Picture>(std::move(made).value());
                       });
}

// The address is not looked at here: the caller has already matched its prefix, and whatever
// follows it changes nothing.
void serve_first_screen(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    serve_made_picture(request, state.file_state.first_screen(), "the previewed file has no first screen");
}

void serve_startup_picture(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    serve_made_picture(request, state.file_state.picture(), "the previewed file has no decoded picture");
}

}  // namespace brevora::shell
