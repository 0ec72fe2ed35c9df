// The document helper's readers over the bytes of a document's parts, without the zip file around them. The first
// line names the format (docx, xlsx, pptx, odt, ods, odp); then, for OOXML, parts each made of a line with the
// part's name and its bytes, parted by a NUL byte (which XML cannot hold); for OpenDocument, the bytes of
// content.xml. Every answer must open with its JSON line and keep its Markdown within the limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "helpers/document/markdown.hpp"
#include "helpers/document/readers.hpp"

using brevora::fuzz::check;
namespace document = brevora::document;

namespace {

document::part_map parts_of(std::string_view input) {
    document::part_map parts;
    while (!input.empty()) {
        const auto end = input.find('\0');
        std::string_view part = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        const std::string_view name = brevora::fuzz::take_line(part);
        parts[std::string(name)] = std::string(part);
    }
    return parts;
}

brevora::core::result<std::string> word_sheet(const document::part_map& parts) {
    const auto source = document::read_word_workbook(parts, 0);
    if (!source)
        return brevora::core::error{source.message()};
    const auto sheet = parts.find(source->part);
    if (sheet == parts.end())
        return brevora::core::error{"no such part"};
    document::xml_reader xml(sheet->second);
    return document::word_sheet_answer(source.value(), 0, xml);
}

brevora::core::result<std::string> open_sheet(std::string_view content) {
    document::xml_reader xml(content);
    return document::open_sheet_answer(xml, 0);
}

void check_answer(const brevora::core::result<std::string>& answer, bool markdown) {
    if (!answer) {
        check(!answer.message().empty(), "a failure says why");
        return;
    }
    const std::string& out = answer.value();
    check(out.starts_with("{\"form\":"), "an answer opens with its JSON line");
    const auto line_end = out.find('\n');
    check(line_end != std::string::npos, "the JSON line ends");
    if (markdown)
        check(out.size() - line_end - 1 <= document::markdown_limit_bytes, "the Markdown stays within its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view format = brevora::fuzz::take_line(input);
    if (format == "docx")
        check_answer(document::word_text_answer(parts_of(input)), true);
    else if (format == "xlsx")
        check_answer(word_sheet(parts_of(input)), false);
    else if (format == "pptx")
        check_answer(document::word_slides_answer(parts_of(input)), true);
    else if (format == "odt")
        check_answer(document::open_text_answer(input), true);
    else if (format == "ods")
        check_answer(open_sheet(input), false);
    else if (format == "odp")
        check_answer(document::open_slides_answer(input), true);
    return 0;
}
