#pragma once
// Each format's reading from the bytes of its parts, apart from the zip file: read_document's readers call these
// with the parts read from the document, the unit tests and the fuzz target with parts held in memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "helpers/document/parts.hpp"
#include "helpers/document/sheet_dates.hpp"
#include "helpers/document/xml.hpp"

namespace brevora::document {

// A word-processing document's answer from its parts: word/document.xml, and its styles, numbering and
// relationships where it has them.
[[nodiscard]] core::result<std::string> word_text_answer(const part_map& parts);

// What a workbook's own parts (xl/workbook.xml, its relationships, xl/sharedStrings.xml) say of one of its sheets:
// all sheets' names, the part that holds the sheet's cells, and the shared strings that cells refer to.
struct word_sheet_source {
    std::vector<std::string> names;
    std::string part;
    std::vector<std::string> strings;
    // Each cell style's form of number (a date, a time, or a number as it is), and the workbook's date system.
    std::vector<number_form> forms;
    bool date1904 = false;
};
[[nodiscard]] core::result<word_sheet_source> read_word_workbook(const part_map& parts, std::size_t sheet);

// Sheet number sheet's answer from its part's XML, which xml reads.
[[nodiscard]] core::result<std::string> word_sheet_answer(const word_sheet_source& source, std::size_t sheet,
                                                          xml_reader& xml);

// A presentation's answer from its slides' parts (ppt/slides/slideN.xml and their relationships).
[[nodiscard]] core::result<std::string> word_slides_answer(const part_map& parts);

// The OpenDocument answers from the package's content.xml: its bytes, or for a sheet the reader of them.
[[nodiscard]] core::result<std::string> open_text_answer(std::string_view content);
[[nodiscard]] core::result<std::string> open_sheet_answer(xml_reader& content, std::size_t sheet);
[[nodiscard]] core::result<std::string> open_slides_answer(std::string_view content);

}  // namespace brevora::document
