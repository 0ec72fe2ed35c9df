// brevora-pdf MODE application/pdf REQUEST [first-screen], the document on the standard input
// MODE is "pdf-document", "pdf-page" or "pdf-text" and REQUEST names the page and width (core::helper::pdf_request).
// Command line, input and answer follow the helpers' protocol (core/helper/protocol.hpp): on success the standard
// output carries one line with the MIME type of what follows, then the answer, and the exit status is 0; on failure
// one line of reason goes to the standard error and the exit status is 1. With "first-screen", pdf-document sends the
// first page, drawn at the request's width, ahead of the layout, so that the viewer can show it with the layout.
// The viewer starts this program with resource limits already set.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "helpers/pdf/confinement_profile.hpp"
#include "helpers/pdf/pdf_document.hpp"

namespace {

namespace helper = brevora::core::helper;

using helper::fail;

// The answer goes to the standard output.
bool write_all(std::string_view bytes) {
    return helper::write_all(STDOUT_FILENO, bytes);
}

int answer(std::string_view mime_type, std::string_view bytes) {
    if (!write_all(helper::answer_line(mime_type)) || !write_all(bytes))
        return fail(std::string("cannot send the answer: ") + std::strerror(errno));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brevora;
    const bool with_first_screen = argc == 5 && std::string_view(argv[4]) == helper::first_screen_flag;
    if (argc != 4 && !with_first_screen)
        return fail("usage: brevora-pdf pdf-document|pdf-page|pdf-text application/pdf page=N,width=W [first-screen]");
    if (!decoder::confine_process(helpers::pdf::pdf_profile))
        return fail("the PDF reader could not restrict itself");
    const std::optional<helper::Mode> mode = helper::mode_named(argv[1]);
    const std::optional<helper::PdfRequest> request = helper::pdf_request(argv[3]);
    if (!request)
        return fail("malformed request");

    auto opened = pdf::open_document(helper::input_descriptor);
    if (auto* failed = std::get_if<pdf::failure>(&opened))
        return fail(failed->reason);
    PopplerDocument* document = std::get<pdf::document_ptr>(opened).get();

    switch (mode.value_or(helper::Mode::Raster)) {
    case helper::Mode::PdfDocument: {
        if (with_first_screen) {
            // A first page that cannot be drawn leaves the page to ask for it again, and to say why.
            auto first = pdf::render_page(document, 1, request->width);
            if (auto* picture = std::get_if<core::Picture>(&first)) {
                if (!write_all(helper::first_screen_line(picture->mime_type, picture->bytes.size())) ||
                    !write_all(picture->bytes)) {
                    return fail(std::string("cannot send the answer: ") + std::strerror(errno));
                }
            }
        }
        return answer(helper::pdf_layout_type, pdf::layout_json(document));
    }
    case helper::Mode::PdfPage: {
        auto page = pdf::render_page(document, request->page, request->width);
        if (auto* failed = std::get_if<pdf::failure>(&page))
            return fail(failed->reason);
        const auto& picture = std::get<core::Picture>(page);
        return answer(picture.mime_type, picture.bytes);
    }
    case helper::Mode::PdfText: {
        auto words = pdf::page_words_json(document, request->page);
        if (auto* failed = std::get_if<pdf::failure>(&words))
            return fail(failed->reason);
        return answer(helper::pdf_layout_type, std::get<std::string>(words));
    }
    default:
        return fail("unknown mode");
    }
}
