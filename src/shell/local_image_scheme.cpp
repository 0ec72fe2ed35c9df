#include "shell/local_image_scheme.hpp"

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

core::result<core::LocalImage> find_local_image(const char* uri, const core::StateRegistry& states) {
    auto reference = uri != nullptr ? local_image_reference(uri) : std::nullopt;
    if (!reference) {
        return core::error{"not an image address"};
    }
    const std::shared_ptr<core::FilePath> path_state = states.find<core::FilePath>();
    const auto document = path_state ? path_state->path.copy() : std::nullopt;
    if (!document) {
        return core::error{"no document to take the image from"};
    }
    auto path = core::local_image_path(*document, *reference);
    if (!path) {
        return core::error{std::move(path).take_message()};
    }
    // Images that the web view cannot draw itself will be decoded natively here, by the image preview's decoder,
    // once there is one; today their bytes go to the page as they are, and the page shows their placeholder.
    return core::read_local_image(core::path_in_folder(path.value(), path_state->folder));
}

}  // namespace

void serve_local_image(WebKitURISchemeRequest* request, const core::StateRegistry& states) {
    auto image = find_local_image(webkit_uri_scheme_request_get_uri(request), states);
    if (!image) {
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, image.message().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    auto size = static_cast<gint64>(image->bytes.size());
    // The bytes move into the GBytes' owner: a large image is not copied a second time.
    auto* owned = new std::string(std::move(image->bytes));
    gbytes_ptr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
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

}  // namespace brevora::shell
