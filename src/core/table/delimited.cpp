#include "core/table/delimited.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/table/table_text.hpp"
#include "core/text/json_writer.hpp"

namespace brevora::core::table {
namespace {

constexpr std::array<char, 4> candidate_delimiters = {',', '\t', ';', '|'};
// What the guesses look at: the first rows, within the first bytes.
constexpr std::size_t sample_rows = 20;
constexpr std::size_t sample_bytes = 64 * 1024;
// Rows below the first whose cells decide which columns are numeric.
constexpr std::size_t numeric_sample_rows = 1000;

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Where one cell ends: its text (with a quoted field's doubled quotes made single) and what follows it.
enum class cell_end { delimiter, row, text };

struct scan_failure {
    std::string reason;
};

// Reads text cell by cell. on_cell(text, column) gets each cell (the text valid during the call), on_row() the end
// of each row; blank lines make no row. Stops after max_rows rows. With cut, a last row that the end of the text
// may have cut short ends the scan: its cells have been passed on, but no on_row follows them.
class delimited_scanner {
public:
    delimited_scanner(std::string_view text, char delimiter, bool cut)
        : m_text(text), m_delimiter(delimiter), m_cut(cut) {
        m_stops.fill(false);
        m_stops[static_cast<unsigned char>(delimiter)] = true;
        m_stops['\r'] = true;
        m_stops['\n'] = true;
    }

    template <class OnCell, class OnRow>
    result<std::size_t> scan(std::size_t max_rows, OnCell&& on_cell, OnRow&& on_row) {
        std::size_t rows = 0;
        while (m_pos < m_text.size() && rows < max_rows) {
            if (skip_line_end())
                continue;  // a blank line
            auto row = read_row(on_cell);
            if (!row)
                return error{std::move(row).take_message()};
            if (!row.value())
                break;  // cut short by the end of a text that goes on beyond it
            on_row();
            ++rows;
        }
        return rows;
    }

private:
    // Reads one row's cells; false when the end of a cut text came inside it: the cells passed on for it then
    // belong to no row, and the caller takes them back.
    template <class OnCell>
    result<bool> read_row(OnCell& on_cell) {
        for (std::size_t column = 0;; ++column) {
            auto cell = read_cell();
            if (!cell)
                return error{std::move(cell).take_message()};
            if (!m_complete || (cell.value() == cell_end::text && m_cut))
                return false;
            on_cell(m_cell, column);
            if (cell.value() != cell_end::delimiter)
                return true;
            if (m_pos == m_text.size()) {
                // A delimiter at the very end: one more, empty cell.
                if (m_cut)
                    return false;
                on_cell(std::string_view{}, column + 1);
                return true;
            }
        }
    }

    // Reads the cell at m_pos into m_cell and steps past what ends it.
    result<cell_end> read_cell() {
        m_complete = true;
        if (m_pos < m_text.size() && m_text[m_pos] == '"')
            return read_quoted_cell();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !m_stops[static_cast<unsigned char>(m_text[m_pos])])
            ++m_pos;
        m_cell = m_text.substr(start, m_pos - start);
        return step_past_end();
    }

    result<cell_end> read_quoted_cell() {
        const std::size_t opening_line = m_line;
        std::size_t segment = m_pos + 1;
        m_unquoted.clear();
        bool doubled = false;
        for (;;) {
            const std::size_t quote = m_text.find('"', segment);
            if (quote == std::string_view::npos) {
                if (m_cut) {
                    m_complete = false;
                    return cell_end::text;
                }
                return error{"a quoted field that starts on line " + std::to_string(opening_line) + " is never closed"};
            }
            m_line += static_cast<std::size_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(segment),
                                                          m_text.begin() + static_cast<std::ptrdiff_t>(quote), '\n'));
            if (quote + 1 < m_text.size() && m_text[quote + 1] == '"') {
                m_unquoted.append(m_text.substr(segment, quote + 1 - segment));
                segment = quote + 2;
                doubled = true;
                continue;
            }
            if (doubled) {
                m_unquoted.append(m_text.substr(segment, quote - segment));
                m_cell = m_unquoted;
            } else {
                m_cell = m_text.substr(segment, quote - segment);
            }
            m_pos = quote + 1;
            break;
        }
        if (m_pos < m_text.size() && !m_stops[static_cast<unsigned char>(m_text[m_pos])]) {
            return error{"a quoted field on line " + std::to_string(m_line) + " is followed by other text"};
        }
        return step_past_end();
    }

    cell_end step_past_end() {
        if (m_pos == m_text.size())
            return cell_end::text;
        if (m_text[m_pos] == m_delimiter) {
            ++m_pos;
            return cell_end::delimiter;
        }
        skip_line_end();
        return cell_end::row;
    }

    // Steps past one line end ("\r\n", "\n" or "\r") at m_pos; false when there is none.
    bool skip_line_end() {
        if (m_text[m_pos] == '\r') {
            ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == '\n')
                ++m_pos;
        } else if (m_text[m_pos] == '\n') {
            ++m_pos;
        } else {
            return false;
        }
        ++m_line;
        return true;
    }

    std::string_view m_text;
    char m_delimiter;
    bool m_cut;
    std::array<bool, 256> m_stops{};
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    bool m_complete = true;
    std::string_view m_cell;
    std::string m_unquoted;  // a quoted cell with doubled quotes, made single
};

struct delimiter_score {
    bool usable = false;
    std::size_t agreeing_rows = 0;  // rows with the most common number of cells
    std::size_t rows = 0;
    std::size_t columns = 0;  // that most common number
};

delimiter_score score_delimiter(std::string_view text, char delimiter, bool cut) {
    const bool sample_cut = cut || text.size() > sample_bytes;
    std::vector<std::size_t> counts;
    std::size_t cells = 0;
    delimited_scanner scanner(text.substr(0, sample_bytes), delimiter, sample_cut);
    const auto scanned = scanner.scan(
        sample_rows, [&cells](std::string_view, std::size_t) { ++cells; },
        [&] {
            counts.push_back(cells);
            cells = 0;
        });
    delimiter_score score;
    if (!scanned || counts.empty())
        return score;
    std::ranges::sort(counts);
    std::size_t run = 0;
    for (std::size_t at = 0; at < counts.size(); ++at) {
        run = at > 0 && counts[at] == counts[at - 1] ? run + 1 : 1;
        if (run >= score.agreeing_rows) {
            score.agreeing_rows = run;
            score.columns = counts[at];
        }
    }
    score.rows = counts.size();
    score.usable = score.columns > 1;
    return score;
}

// Of two delimiters that give more than one column, more rows agreeing on their number of cells wins, then more
// cells.
bool better(const delimiter_score& a, const delimiter_score& b) {
    if (!a.usable || !b.usable)
        return a.usable;
    const std::size_t left = a.agreeing_rows * std::max<std::size_t>(b.rows, 1);
    const std::size_t right = b.agreeing_rows * std::max<std::size_t>(a.rows, 1);
    if (left != right)
        return left > right;
    return a.columns > b.columns;
}

// The delimiter that the first rows bear out best; the preferred one, or a comma, when none gives two columns.
char guess_delimiter(std::string_view text, char preferred, bool cut) {
    if (preferred != 0 && score_delimiter(text, preferred, cut).usable)
        return preferred;
    char best = preferred != 0 ? preferred : ',';
    delimiter_score best_score = score_delimiter(text, best, cut);
    for (const char candidate : candidate_delimiters) {
        if (candidate == best)
            continue;
        const delimiter_score score = score_delimiter(text, candidate, cut);
        if (better(score, best_score)) {
            best = candidate;
            best_score = score;
        }
    }
    return best;
}

// What tells a table by its content from text that merely holds the delimiter: the rows that the delimiter's
// score looks at, seen cell by cell.
constexpr std::size_t content_min_rows = 3;
constexpr std::size_t content_max_words_per_cell = 4;  // more, on average, reads as sentences

struct sample_shape {
    std::size_t cells = 0;
    std::size_t words = 0;
    std::size_t rows = 0;
    std::vector<std::size_t> filled_cells;  // of each column: cells with more than spaces in them
    bool rule_row = false;                  // a row of dashes only, as Markdown and drawn tables put under a header
    bool framed = true;                     // every row begins and ends with the delimiter
};

std::size_t words_in(std::string_view cell) {
    std::size_t words = 0;
    bool in_word = false;
    for (const char c : cell) {
        const bool space = c == ' ' || c == '\t';
        words += !space && !in_word ? 1 : 0;
        in_word = !space;
    }
    return words;
}

bool is_rule_cell(std::string_view cell) {
    return cell.find_first_not_of("-:=+ ") == std::string_view::npos;
}

// Sees the rows of the sample one by one; the cells of a row that a cut broke off are left out with it.
sample_shape shape_of_sample(std::string_view text, char delimiter, bool cut) {
    sample_shape shape;
    struct {
        std::size_t cells = 0;
        std::size_t words = 0;
        std::vector<std::size_t> filled;
        bool rule = true;
        bool dashes = false;
        bool opens = false;  // with the delimiter
        bool closes = false;
    } row;
    delimited_scanner scanner(text.substr(0, sample_bytes), delimiter, cut || text.size() > sample_bytes);
    (void)scanner.scan(
        sample_rows,
        [&row](std::string_view cell, std::size_t column) {
            ++row.cells;
            row.words += words_in(cell);
            if (cell.find_first_not_of(' ') != std::string_view::npos)
                row.filled.push_back(column);
            row.rule = row.rule && is_rule_cell(cell);
            row.dashes = row.dashes || cell.find_first_of("-=") != std::string_view::npos;
            if (column == 0)
                row.opens = cell.empty();
            row.closes = cell.empty();
        },
        [&] {
            ++shape.rows;
            shape.cells += row.cells;
            shape.words += row.words;
            for (const std::size_t column : row.filled) {
                if (shape.filled_cells.size() <= column)
                    shape.filled_cells.resize(column + 1);
                ++shape.filled_cells[column];
            }
            shape.rule_row = shape.rule_row || (row.rule && row.dashes);
            shape.framed = shape.framed && row.opens && row.closes;
            row = {};
        });
    return shape;
}

struct column_counts {
    std::size_t filled = 0;
    std::size_t numeric = 0;
};

// A first row names the columns when its cells are all filled in, none reads as a number and no two are the same.
bool looks_like_header(const std::vector<std::string>& first_row, std::size_t rows) {
    if (rows < 2 || first_row.empty())
        return false;
    std::unordered_set<std::string_view> seen;
    for (const std::string& cell : first_row) {
        if (cell.empty() || looks_numeric(cell) || !seen.insert(cell).second)
            return false;
    }
    return true;
}

}  // namespace

result<DelimitedTable> parse_delimited(std::string_view text, const DelimitedOptions& options) {
    if (text.starts_with(utf8_bom))
        text.remove_prefix(utf8_bom.size());
    DelimitedTable table;
    table.delimiter = guess_delimiter(text, options.preferred, options.cut);
    table.cells.reserve(text.size() + text.size() / 16);

    std::vector<std::string> first_row;
    std::vector<column_counts> counts;
    std::size_t row = 0;
    std::size_t row_cells = 0;
    std::size_t whole_rows_end = 0;
    delimited_scanner scanner(text, table.delimiter, options.cut);
    auto scanned = scanner.scan(
        static_cast<std::size_t>(-1),
        [&](std::string_view cell, std::size_t column) {
            if (column > 0)
                table.cells += cell_separator;
            append_cell(table.cells, cell);
            ++row_cells;
            if (row == 0) {
                first_row.emplace_back(cell);
            } else if (row <= numeric_sample_rows && !cell.empty()) {
                if (counts.size() <= column)
                    counts.resize(column + 1);
                ++counts[column].filled;
                counts[column].numeric += looks_numeric(cell) ? 1 : 0;
            }
        },
        [&] {
            table.cells += row_separator;
            whole_rows_end = table.cells.size();
            table.columns = std::max(table.columns, row_cells);
            row_cells = 0;
            ++row;
        });
    if (!scanned)
        return error{std::move(scanned).take_message()};
    // Cells of a row that a cut text broke off, then the last row's separator.
    table.cells.resize(whole_rows_end);
    if (row == 0)
        first_row.clear();
    if (!table.cells.empty())
        table.cells.resize(table.cells.size() - row_separator.size());
    table.rows = row;
    table.header = looks_like_header(first_row, row);
    for (std::size_t column = 0; column < counts.size(); ++column) {
        const column_counts& seen = counts[column];
        if (seen.numeric > 0 && seen.numeric * 10 >= seen.filled * 9)
            table.numeric_columns.push_back(column);
    }
    return table;
}

std::optional<char> delimiter_by_content(std::string_view text, bool cut) {
    if (text.starts_with(utf8_bom))
        text.remove_prefix(utf8_bom.size());
    const char delimiter = guess_delimiter(text, 0, cut);
    const delimiter_score score = score_delimiter(text, delimiter, cut);
    if (!score.usable || score.rows < content_min_rows || score.agreeing_rows != score.rows)
        return std::nullopt;
    const sample_shape shape = shape_of_sample(text, delimiter, cut);
    // Columns filled in on most rows: a list of lines that each end in a comma or a semicolon has one.
    const auto filled = static_cast<std::size_t>(
        std::ranges::count_if(shape.filled_cells, [&shape](std::size_t cells) { return cells * 2 > shape.rows; }));
    if (filled < 2 || shape.rule_row || shape.framed || shape.words > shape.cells * content_max_words_per_cell)
        return std::nullopt;
    return delimiter;
}

std::string delimited_table_content(std::string_view text, const DelimitedOptions& options) {
    result<DelimitedTable> parsed = parse_delimited(text, options);
    std::string content;
    if (!parsed) {
        content.reserve(text.size() + 128);
        content += "{\"malformed\":";
        append_json_string(content, parsed.message());
        content += "}\n";
        content += text;
        return content;
    }
    const DelimitedTable& table = parsed.value();
    content.reserve(table.cells.size() + 128 + table.numeric_columns.size() * 7);
    content += "{\"delimiter\":";
    append_json_string(content, std::string_view(&table.delimiter, 1));
    content += ",\"header\":";
    append_json_bool(content, table.header);
    content += ",\"rows\":";
    append_json_uint(content, table.rows);
    content += ",\"columns\":";
    append_json_uint(content, table.columns);
    content += ",\"numeric\":[";
    for (std::size_t at = 0; at < table.numeric_columns.size(); ++at) {
        if (at > 0)
            content += ',';
        append_json_uint(content, table.numeric_columns[at]);
    }
    content += "]}\n";
    content += table.cells;
    return content;
}

}  // namespace brevora::core::table
