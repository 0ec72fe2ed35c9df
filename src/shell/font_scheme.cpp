/*
 * Answers a request for a font picture by checking and parsing its address at once, then leaving
 * the drawing to a worker thread.
 */
#include "shell/font_scheme.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "core/preview/media_preview.hpp"
#include "core/text/path_text.hpp"
#include "shell/glib_handles.hpp"
#include "shell/local_image_scheme.hpp"

namespace brevora::shell {

void serve_font_picture(WebKitURISchemeRequest* request, const core::PreviewState& state) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A string_view must not be built from a null pointer, hence the empty text.
    const std::string_view address = uri != nullptr ? uri : "";
    const auto path = state.file_path.path();
    auto asked = address.starts_with(core::font_picture_prefix)
                     ? core::font_picture_request(address.substr(core::font_picture_prefix.size()))
                     : core::result<core::FontPictureRequest>(core::error{"not a font picture address"});
    // When both are lacking, the address error is the one reported.
    if (!path || !asked) {
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                             !asked ? asked.message().c_str() : "no font to draw"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The job owns its path and parsed request, because state is only borrowed and may be gone
    // when the worker runs.
    serve_picture_from_worker(
        request, [file = core::path_in_folder(*path, state.file_path.folder()), what = std::move(asked).value()] {
            return core::font_picture_for_page(file, what);
        });
}

}  // namespace brevora::shell
