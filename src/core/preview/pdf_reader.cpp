/*
 * Asks the PDF helper for a layout, a page's picture or a page's words, each through a call built
 * by pdf_call. The layout and the words come back through answer_of, which checks and removes the
 * type line, while a picture is decoded by picture_answer. Reading the layout can take two runs:
 * one that also delivers the first page early, then a plain one if that run fails in a way that
 * another could avoid.
 */
#include "core/preview/pdf_reader.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "core/helper/process.hpp"
#include "core/own_programs.hpp"
#include "core/preview/classification.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {
namespace {

constexpr std::string_view pdf_type = "application/pdf";

// The call carries only the descriptor, so file must stay open until the helper has finished.
helper::Call pdf_call(helper::Mode mode, const OpenedFile& file, std::string_view name, helper::PdfRequest request) {
    return helper::Call{
        own_program_path(helper::pdf_program), mode,        std::string(pdf_type), false, {file.fd(), name}, pdf_limits,
        {helper::pdf_request_word(request)},   "PDF reader"};
}

// The answer of type mime_type in a helper's output, without its line.
result<std::string> answer_of(result<std::string> output, std::string_view mime_type) {
    if (!output)
        return output;
    std::string& out = output.value();
    const std::string line = helper::answer_line(mime_type);
    // Output that is empty or shorter than the expected line fails here as well, so the erase
    // below removes exactly that line.
    if (!out.starts_with(line))
        return error{"the PDF reader's answer is malformed"};
    out.erase(0, line.size());
    return output;
}

// The PDF file at path, opened for the helper; fails for anything classify_file does not call a PDF.
result<OpenedFile> open_pdf(const std::string& path) {
    OpenedFile file = OpenedFile::open(path);
    if (classify_file(file, path_name(path)).kind != PreviewKind::Pdf)
        return error{"'" + display_path(path) + "' is not a PDF document"};
    return file;
}

}  // namespace

// With a sink, the first run draws page 1 and its output holds the picture ahead of the layout.
// The sink is called at most once, as the second run has none.
result<std::string> read_pdf_layout(OpenedFile& file, const PdfFirstPageSink& first_page) {
    const std::string& name = file.path();
    if (first_page) {
        helper::Call call = pdf_call(helper::Mode::PdfDocument, file, name, {1, pdf_first_page_width});
        call.first_screen = true;
        // Shortens only this call's copy of the limits, from 3000 ms to 1000 ms; the second run
        // gets pdf_limits in full.
        call.limits.wall_time = pdf_first_page_wait;
        // True while it is still open whether the first page will come; once false, the callback
        // ignores further output and no second run follows.
        bool pending = true;
        const auto pass_first_page = [&](std::string& output) {
            if (!pending)
                return false;
            helper::FirstScreenPart part = helper::first_screen_part(output);
            // The picture is still incomplete, so pending stays set and a later call looks at the
            // longer output again.
            if (part.state == helper::FirstScreenState::Arriving)
                return false;
            // Cleared before the state is tested, so that output found to hold no whole picture is
            // not examined again either.
            pending = false;
            if (part.state != helper::FirstScreenState::Whole)
                return false;
            // Takes the picture off the front, since answer_of expects the output to start with
            // the layout's type line.
            output.erase(0, part.length);
            first_page(std::move(part.picture));
            return true;
        };
        result<std::string> layout = answer_of(helper::run_helper(call, pass_first_page), helper::pdf_layout_type);
        // A document that cannot be opened fails the same way again; one whose first page ended the helper may
        // still have others to show.
        if (layout || !pending)
            return layout;
        const std::string& reason = layout.message();
        // These prefixes are matched against message text, the second being answer_of's own error,
        // so rewording either message changes which failures are retried. "the document is
        // protected by a password" is final, while a reason with another beginning, such as one
        // for a run that was cut short, leads to the second run.
        if (reason.starts_with("the document ") || reason.starts_with("the PDF reader's answer"))
            return layout;
    }
    // Width 0 asks for the layout without a drawn page, so no picture precedes the type line.
    return answer_of(helper::run_helper(pdf_call(helper::Mode::PdfDocument, file, name, {1, 0})),
                     helper::pdf_layout_type);
}

result<Picture> pdf_page_picture(const std::string& path, std::uint32_t page, std::uint32_t width) {
    result<OpenedFile> file = open_pdf(path);
    if (!file)
        return error{std::move(file).take_message()};
    // file lives to the end of the function, so its descriptor is open for the whole run. page and
    // width go on as given, with no range check here.
    result<std::string> output = helper::run_helper(pdf_call(helper::Mode::PdfPage, file.value(), path, {page, width}));
    if (!output)
        return error{std::move(output).take_message()};
    std::optional<Picture> picture = helper::picture_answer(helper::Mode::PdfPage, std::move(output).value());
    // Output that does not decode as a picture becomes an error here, so the dereference below has
    // a value.
    if (!picture)
        return error{"the PDF reader's answer is malformed"};
    return std::move(*picture);
}

result<std::string> pdf_page_words(const std::string& path, std::uint32_t page) {
    result<OpenedFile> file = open_pdf(path);
    if (!file)
        return error{std::move(file).take_message()};
    // The words come under the same answer type as the layout, so the mode alone tells the two
    // apart. The width is 0 because nothing is drawn.
    return answer_of(helper::run_helper(pdf_call(helper::Mode::PdfText, file.value(), path, {page, 0})),
                     helper::pdf_layout_type);
}

}  // namespace brevora::core
