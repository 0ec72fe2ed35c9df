/*
 * Builds the bytes that answer a document request: one line of JSON, then Markdown or cells. Sheet
 * readers fill a sheet_cells through set() and saw_rows() until it is full, and answer() then
 * works out the column count, the header and the numeric columns from the kept cells. Text and
 * slide readers hand over a finished markdown_writer instead. json_quote escapes the strings that
 * go into either line.
 */
#include "helpers/document/answer.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "core/table/table_text.hpp"
#include "helpers/document/document.hpp"

namespace brevora::document {

std::string json_quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes of 0x80 and above would compare as negative and so fall
        // below 0x20; the cast lets UTF-8 pass through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string markdown_answer(std::string_view form, std::size_t slides, markdown_writer& writer) {
    std::string out = "{\"form\":" + json_quote(form) + ",\"slides\":" + std::to_string(slides) +
                      ",\"cut\":" + (writer.cut() ? "true" : "false") + "}\n";
    // take() moves the text out, so a writer can answer only once.
    out += writer.take();
    return out;
}

bool sheet_cells::set(std::size_t row, std::size_t column, std::string_view text) {
    if (m_full)
        return false;
    // Rows count from 0, so row 4,999 is the last one accepted. m_full stays set, and later calls
    // return at once.
    if (row >= sheet_row_limit || m_cells >= sheet_cell_limit || column >= sheet_cell_limit) {
        m_full = true;
        return false;
    }
    if (m_rows.size() <= row)
        m_rows.resize(row + 1);
    m_total_rows = std::max(m_total_rows, row + 1);
    // An empty cell makes its row exist but does not widen it, so blank cells at a row's end add
    // no column.
    if (text.empty())
        return true;
    auto& cells = m_rows[row];
    if (cells.size() <= column) {
        m_cells += column + 1 - cells.size();
        cells.resize(column + 1);
    }
    cells[column] = text;
    return true;
}

void sheet_cells::saw_rows(std::size_t rows) noexcept {
    m_total_rows = std::max(m_total_rows, rows);
}

std::string sheet_cells::answer(const std::vector<std::string>& names, std::size_t index) const {
    std::size_t columns = 0;
    for (const auto& row : m_rows)
        columns = std::max(columns, row.size());
    // Columns whose filled cells below the first row read as numbers, and whether the first row names them.
    std::vector<std::size_t> filled(columns);
    std::vector<std::size_t> numeric(columns);
    for (std::size_t at = 1; at < m_rows.size(); ++at) {
        for (std::size_t column = 0; column < m_rows[at].size(); ++column) {
            const std::string& cell = m_rows[at][column];
            if (cell.empty())
                continue;
            ++filled[column];
            numeric[column] += core::table::looks_numeric(cell) ? 1 : 0;
        }
    }
    bool header = m_rows.size() > 1 && !m_rows.front().empty();
    std::unordered_set<std::string_view> seen;
    if (header) {
        for (const std::string& cell : m_rows.front()) {
            // One empty, numeric or repeated cell is enough to make the first row plain data. The
            // set holds views into m_rows, which this const method leaves unchanged.
            if (cell.empty() || core::table::looks_numeric(cell) || !seen.insert(cell).second) {
                header = false;
                break;
            }
        }
    }
    std::string out = "{\"form\":\"sheet\",\"sheets\":[";
    for (std::size_t at = 0; at < names.size(); ++at)
        out += (at > 0 ? "," : "") + json_quote(names[at]);
    out += "],\"sheet\":" + std::to_string(index) + ",\"rows\":" + std::to_string(m_total_rows) +
           ",\"shown\":" + std::to_string(m_rows.size()) + ",\"columns\":" + std::to_string(columns) +
           ",\"header\":" + (header ? "true" : "false") + ",\"numeric\":[";
    bool first = true;
    for (std::size_t column = 0; column < columns; ++column) {
        // With 10 filled cells, 9 numeric ones pass (90 >= 90) and 8 do not (80 < 90). The test
        // for more than zero keeps out columns with nothing filled.
        if (numeric[column] > 0 && numeric[column] * 10 >= filled[column] * 9) {
            out += (first ? "" : ",") + std::to_string(column);
            first = false;
        }
    }
    out += "]}\n";
    for (std::size_t at = 0; at < m_rows.size(); ++at) {
        if (at > 0)
            out += core::table::row_separator;
        const auto& row = m_rows[at];
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column > 0)
                out += core::table::cell_separator;
            core::table::append_cell(out, row[column]);
        }
    }
    return out;
}

}  // namespace brevora::document
