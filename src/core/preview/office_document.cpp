/*
 * Runs the document helper for office files and checks what it sends back before handing it on.
 * The two calls that take a path go through open_document, which classifies the file and refuses
 * other kinds, then pass its descriptor to the helper. An answer starts with a type line, which is
 * compared and cut off so that callers get only the body.
 */
#include "core/preview/office_document.hpp"

#include <array>

#include "core/opened_file.hpp"
#include "core/own_programs.hpp"
#include "core/preview/classification.hpp"

namespace brevora::core {
namespace {

constexpr std::array office_mime_types = {
    std::string_view{"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    std::string_view{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    std::string_view{"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    std::string_view{"application/vnd.oasis.opendocument.text"},
    std::string_view{"application/vnd.oasis.opendocument.spreadsheet"},
    std::string_view{"application/vnd.oasis.opendocument.presentation"},
};

// The answer after its type line, when the type is the one expected.
result<std::string> answer_after(result<std::string> output, std::string_view type) {
    // A failed run passes through unchanged, so the caller sees the helper's own reason.
    if (!output)
        return output;
    std::string& text = output.value();
    // The whole first line must equal type: a longer line that merely begins with it is refused,
    // and so is output with no newline at all.
    const auto line_end = text.find('\n');
    if (line_end == std::string::npos || std::string_view(text).substr(0, line_end) != type)
        return error{"the document reader's answer is malformed"};
    // text refers into output, so this cut also takes the line and its newline off the value
    // returned below.
    text.erase(0, line_end + 1);
    return output;
}

// The opened, regular file at path with its office type, or why it is none.
struct opened_document {
    // Owns the descriptor that the helper reads from, so the struct must outlive the helper's run.
    OpenedFile file;
    std::string mime_type;
};
result<opened_document> open_document(const std::string& path) {
    opened_document document{OpenedFile::open(path), {}};
    const FileClassification classification = classify_file(document.file, path_name(path));
    if (classification.kind != PreviewKind::Document)
        return error{"not an office document: " + path};
    // Metadata that cannot be read counts as a refusal too, since read_office_document requires a
    // regular file.
    if (const auto& metadata = document.file.metadata(); !metadata || !S_ISREG(metadata->st_mode))
        return error{"not a regular file: " + path};
    document.mime_type = classification.mime_type;
    return document;
}

}  // namespace

// Matches exactly and by case: a type with a parameter after it, or in capitals, is not found.
bool is_office_document_mime_type(std::string_view mime_type) noexcept {
    for (const std::string_view type : office_mime_types) {
        if (type == mime_type)
            return true;
    }
    return false;
}

result<std::string> read_office_document(const helper::Input& input, std::string_view mime_type, std::size_t sheet) {
    // Sheet 0 is sent as no argument at all, and sheet 2 as the single word "2".
    helper::Call call{own_program_path(helper::document_program),
                      helper::Mode::Document,
                      std::string(mime_type),
                      false,
                      input,
                      helper::Limits{},
                      sheet > 0 ? std::vector<std::string>{std::to_string(sheet)} : std::vector<std::string>{},
                      "document reader"};
    return answer_after(helper::run_helper(call), helper::document_answer_type);
}

result<std::string> read_office_sheet(const std::string& path, std::size_t sheet) {
    auto document = open_document(path);
    if (!document)
        return error{document.message()};
    // document stays in scope until the answer is back, which keeps the descriptor open during the
    // run. Only failures from here on get the "Cannot read document: " prefix; those of
    // open_document are returned as they are.
    auto answer = read_office_document({document->file.fd(), path}, document->mime_type, sheet);
    if (!answer)
        return error{"Cannot read document: " + answer.message()};
    return answer;
}

result<Picture> office_document_picture(const std::string& path, std::string_view part) {
    auto document = open_document(path);
    if (!document)
        return error{document.message()};
    // The type passed in is the document's, while the picture's own type is known only from the
    // answer. That is why the check below accepts a set of types instead of calling answer_after
    // with one.
    helper::Call call{own_program_path(helper::document_program),
                      helper::Mode::DocumentPicture,
                      document->mime_type,
                      false,
                      {document->file.fd(), path},
                      helper::Limits{},
                      {std::string(part)},
                      "document reader"};
    result<std::string> output = helper::run_helper(call);
    if (!output)
        return error{output.message()};
    std::string& text = output.value();
    const auto line_end = text.find('\n');
    // A copy, not a view, because the erase below shifts the text it was taken from.
    const std::string type = line_end == std::string::npos ? std::string() : text.substr(0, line_end);
    if (!helper::is_document_picture_type(type))
        return error{"the document reader's picture is of no type the page shows"};
    text.erase(0, line_end + 1);
    return Picture{type, std::move(text)};
}

}  // namespace brevora::core
