#pragma once
// The helper's answers: a JSON line that says what follows, then the text or the cells.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/document/markdown.hpp"

namespace brevora::document {

// text as a JSON string literal (the document's text is UTF-8 as libxml2 hands it on).
[[nodiscard]] std::string json_quote(std::string_view text);

// A text document's or a presentation's answer: {"form":FORM,"slides":N,"cut":BOOL} and then its Markdown.
[[nodiscard]] std::string markdown_answer(std::string_view form, std::size_t slides, markdown_writer& writer);

// The cells of one sheet, row by row, up to sheet_cell_limit and sheet_row_limit.
class sheet_cells {
public:
    // Puts text at (row, column), both from 0; rows come in order, cells of a row in order. False once the
    // limits are reached: the rest of the sheet is not needed.
    bool set(std::size_t row, std::size_t column, std::string_view text);
    // Counts the sheet's rows beyond those kept (from its declared size, or as they are read).
    void saw_rows(std::size_t rows) noexcept;
    [[nodiscard]] bool full() const noexcept { return m_full; }

    // The answer: {"form":"sheet","sheets":[...],"sheet":INDEX,"rows":R,"shown":S,"columns":C,"header":B,
    // "numeric":[...]} and then the kept rows' cells.
    [[nodiscard]] std::string answer(const std::vector<std::string>& names, std::size_t index) const;

private:
    std::vector<std::vector<std::string>> m_rows;
    std::size_t m_cells = 0;
    std::size_t m_total_rows = 0;
    bool m_full = false;
};

}  // namespace brevora::document
