#pragma once
// Comma- and tab-separated text (RFC 4180 quoting) read into the table text of table_text.hpp, with its delimiter
// and its header row guessed from the first lines. The reading is one pass over the text, with work and memory in
// proportion to it, so that it may run in the viewer's own process on text within the text limit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace brevora::core::table {

struct DelimitedOptions {
    // The delimiter the file's type names ('\t' for tab-separated values), taken when the first lines bear it out;
    // 0 guesses among comma, tab, semicolon and bar.
    char preferred = 0;
    // The text is the start of a longer file: its last row may be cut short, and is left out.
    bool cut = false;
};

struct DelimitedTable {
    char delimiter = ',';
    bool header = false;                       // the first row names the columns
    std::size_t rows = 0;                      // the header row included
    std::size_t columns = 0;                   // of the widest row
    std::vector<std::size_t> numeric_columns;  // columns whose cells below the first row read as numbers
    std::string cells;                         // the rows' cells as table_text.hpp joins them
};

// Reads text (UTF-8) as delimited rows. Fails with one line that says where the text is not well-formed: a quoted
// field that is never closed, or text after a quoted field's closing quote. Blank lines are passed over; rows of
// different lengths are kept as they are.
[[nodiscard]] result<DelimitedTable> parse_delimited(std::string_view text, const DelimitedOptions& options = {});

// The delimiter of text that reads as a table by its content alone, for a file whose name does not say what it
// holds; nothing when it may as well be prose. The first lines must bear out one of the guessed delimiters
// throughout: at least three rows, each with the same number of cells, two or more of the columns filled in, and
// cells of a few words rather than sentences. A Markdown or drawn table (a rule row of dashes, or rows that all
// begin and end with the delimiter) is not one. With cut, text is the start of a longer file.
[[nodiscard]] std::optional<char> delimiter_by_content(std::string_view text, bool cut);

// The content of a table record for text: the table's description line, then its cells (table_text.hpp); or, for
// text that parse_delimited refuses, the line {"malformed":REASON} and then the text itself, for the page to show
// as text under a notice.
[[nodiscard]] std::string delimited_table_content(std::string_view text, const DelimitedOptions& options = {});

}  // namespace brevora::core::table
