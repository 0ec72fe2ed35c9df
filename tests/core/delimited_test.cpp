// Comma- and tab-separated text as rows and cells: quoting, the guesses of delimiter, header and numeric columns,
// cut text and the refusals.

#include "core/table/delimited.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/table/table_text.hpp"

namespace brevora::core::table {
namespace {

using rows = std::vector<std::vector<std::string>>;

rows split_cells(std::string_view cells) {
    rows out;
    // Empty text means no rows, as the "empty" case expects. Without this return, the next step
    // would yield one row holding one empty cell.
    if (cells.empty())
        return out;
    out.emplace_back(1);
    while (!cells.empty()) {
        // The separators are several bytes long and begin with the same bytes, so each is matched
        // as a whole prefix and removed whole.
        if (cells.starts_with(row_separator)) {
            out.emplace_back(1);
            cells.remove_prefix(row_separator.size());
        } else if (cells.starts_with(cell_separator)) {
            out.back().emplace_back();
            cells.remove_prefix(cell_separator.size());
        } else {
            // Bytes are moved one at a time; a character of several bytes comes out unchanged
            // because its bytes all land in the same cell.
            out.back().back() += cells.front();
            cells.remove_prefix(1);
        }
    }
    return out;
}

// Each case fixes the whole result of one parse. A named delimiter is only a preference: with tabs
// named but only commas in the text, the comma is used. Where no delimiter occurs at all, as in
// "one column", the comma is reported.
TEST(ParseDelimited, ReadsQuotingDelimitersAndHeaders) {
    static const struct {
        const char* name;
        std::string text;
        // The first value is the delimiter to prefer, with 0 for none; the second says that the
        // text was cut. A cut text loses its unfinished last row: "3,4" without a line end is
        // dropped, since the 4 may be the start of a longer cell, while the uncut "k2,2" is kept.
        DelimitedOptions options;
        char delimiter;
        // False when the first row holds numbers, as in "1,2", or repeats a name, as in "x,x".
        bool header;
        // Holds the header row too, where there is one. Blank lines and a leading byte order mark
        // leave no trace, and short or long rows keep their own length.
        rows cells;
        // Column indexes counted from 0. Header names don't count against a column, and neither do
        // empty or absent cells: column 1 of "k1," and "k2,2" is numeric, as is column 3 of the
        // ragged rows, which only one row reaches.
        std::vector<std::size_t> numeric;
    } cases[] = {
        {"header and numbers",
         "name,age\nAnn,31\nBob,4\n",
         {},
         ',',
         true,
         {{"name", "age"}, {"Ann", "31"}, {"Bob", "4"}},
         {1}},
        {"quoted delimiter, quotes and line end",
         "a,b\n\"x, y\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",z\r\n",
         {},
         ',',
         true,
         {{"a", "b"}, {"x, y", "say \"hi\""}, {"two\nlines", "z"}},
         {}},
        {"semicolons beside decimal commas",
         "a;b;c\n1;2,5;3\n4;5,25;6\n",
         {},
         ';',
         true,
         {{"a", "b", "c"}, {"1", "2,5", "3"}, {"4", "5,25", "6"}},
         {0, 1, 2}},
        {"tabs the type names", "a\tb,c\n1\t2,3\n", {'\t', false}, '\t', true, {{"a", "b,c"}, {"1", "2,3"}}, {0, 1}},
        {"tabs named but commas used", "a,b\n1,2\n", {'\t', false}, ',', true, {{"a", "b"}, {"1", "2"}}, {0, 1}},
        {"no header above numbers", "1,2\n3,4\n", {}, ',', false, {{"1", "2"}, {"3", "4"}}, {0, 1}},
        {"no header with a repeated name", "x,x\n1,2\n", {}, ',', false, {{"x", "x"}, {"1", "2"}}, {0, 1}},
        {"blank lines, lone CR, trailing delimiter",
         "\xEF\xBB\xBFk,v\r\rk1,\n\nk2,2",
         {},
         ',',
         true,
         {{"k", "v"}, {"k1", ""}, {"k2", "2"}},
         {1}},
        {"ragged rows kept",
         "a,b,c\n1\n1,2,3,4\n",
         {},
         ',',
         true,
         {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}},
         {0, 1, 2, 3}},
        {"quote inside an unquoted cell", "a,b\n5\" disk,x\n", {}, ',', true, {{"a", "b"}, {"5\" disk", "x"}}, {}},
        {"separators in a cell",
         "a,b\nx\uE000y,z\uE001\n",
         {},
         ',',
         true,
         {{"a", "b"}, {"x\xEF\xBF\xBDy", "z\xEF\xBF\xBD"}},
         {}},
        {"cut inside a quoted cell", "a,b\n1,2\n3,\"unfinish", {0, true}, ',', true, {{"a", "b"}, {"1", "2"}}, {0, 1}},
        {"cut inside a row", "a,b\n1,2\n3,4", {0, true}, ',', true, {{"a", "b"}, {"1", "2"}}, {0, 1}},
        {"cut after a whole row", "a,b\n1,2\n", {0, true}, ',', true, {{"a", "b"}, {"1", "2"}}, {0, 1}},
        {"one column", "word\nother\n", {}, ',', true, {{"word"}, {"other"}}, {}},
        {"empty", "", {}, ',', false, {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const result<DelimitedTable> table = parse_delimited(test.text, test.options);
        // Has to stop the test on failure, because the checks below read the table through the
        // result.
        ASSERT_TRUE(table) << table.message();
        EXPECT_EQ(table->delimiter, test.delimiter);
        EXPECT_EQ(table->header, test.header);
        EXPECT_EQ(split_cells(table->cells), test.cells);
        EXPECT_EQ(table->rows, test.cells.size());
        EXPECT_EQ(table->numeric_columns, test.numeric);
    }
}

TEST(ParseDelimited, RefusesTextThatIsNotWellFormed) {
    static const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"a,b\n1,\"open\n2,3\n", "a quoted field that starts on line 2 is never closed"},
        {"a,b\n\"x\ny\"z,1\n", "a quoted field on line 3 is followed by other text"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // No options are passed, so the text counts as complete. With the cut flag set, an open
        // quote at the end only costs the last row.
        const result<DelimitedTable> table = parse_delimited(test.text);
        ASSERT_FALSE(table);
        EXPECT_EQ(table.message(), test.reason);
    }
}

TEST(ParseDelimited, CountsTheWidestRowAndTheRowsOfLargeInputs) {
    std::string wide;
    // Builds "c0,c1,...,c99999", all names different, so that the row can pass for a header.
    for (int column = 0; column < 100'000; ++column)
        wide += column == 0 ? "c0" : ",c" + std::to_string(column);
    const result<DelimitedTable> table = parse_delimited(wide + "\n1\n");
    ASSERT_TRUE(table);
    // The second row has a single cell, so the count comes from the widest row and not from the
    // last.
    EXPECT_EQ(table->columns, 100'000U);
    EXPECT_EQ(table->rows, 2U);
    EXPECT_TRUE(table->header);

    const std::string one_cell = "\"" + std::string(1 << 20, 'x') + "\"";
    const result<DelimitedTable> big = parse_delimited(one_cell);
    ASSERT_TRUE(big);
    // The input is 1,048,578 bytes long. The two quotes are dropped and a lone cell needs no
    // separator, which leaves 1,048,576.
    EXPECT_EQ(big->cells.size(), std::size_t{1} << 20);
}

// The content is one line of JSON, a line end, and then either the flat cells or, for malformed
// text, the original text unchanged.
TEST(DelimitedTableContent, DescribesTheTableOrFallsBackToTheText) {
    const std::string content = delimited_table_content("n,v\na,1\nb,2\n");
    const auto line_end = content.find('\n');
    // Both sides are parsed so that key order and spacing don't matter. The 3 rows include the
    // header, and column 1 is numeric although its name, v, is not.
    EXPECT_EQ(nlohmann::json::parse(content.substr(0, line_end)),
              nlohmann::json::parse(R"({"delimiter":",","header":true,"rows":3,"columns":2,"numeric":[1]})"));
    EXPECT_EQ(content.substr(line_end + 1), "n\uE000v\uE001a\uE0001\uE001b\uE0002");

    const std::string malformed = delimited_table_content("a,\"b\n");
    EXPECT_EQ(malformed, "{\"malformed\":\"a quoted field that starts on line 1 is never closed\"}\na,\"b\n");
}

// The bar is higher than for parsing, as nothing but the text suggests a table here: two agreeing
// rows are too few. In "a;b", "1,5;2", "3,5;4" the commas number 0, 1 and 1, but each row has one
// semicolon, so the semicolon wins. Prose, Markdown tables and framed rows are turned down even
// though their rows agree.
TEST(DelimiterByContent, FindsRowsThatAgreeAndNotTextThatHoldsADelimiter) {
    static const struct {
        const char* name;
        std::string text;
        // When set, a broken last row is left out of the comparison; the open quote after "5,"
        // would otherwise rule the text out.
        bool cut;
        std::optional<char> delimiter;
    } cases[] = {
        {"commas", "a,b,c\n1,2,3\n4,5,6\n", false, ','},
        {"tabs", "a\tb\n1\t2\n3\t4\n", false, '\t'},
        {"semicolons beside decimal commas", "a;b\n1,5;2\n3,5;4\n", false, ';'},
        {"bars", "a|b\n1|2\n3|4\n", false, '|'},
        {"quoted line ends", "a,b\n\"x\ny\",1\n\"p, q\",2\n", false, ','},
        {"a row that the cut broke off", "a,b\n1,2\n3,4\n5,\"", true, ','},
        {"two rows", "a,b\n1,2\n", false, std::nullopt},
        {"rows that disagree", "a,b\n1,2\n3,4,5\n6,7\n", false, std::nullopt},
        {"one column", "a\nb\nc\n", false, std::nullopt},
        {"a quote never closed", "a,b\n1,\"2\n3,4\n5,6\n", false, std::nullopt},
        {"sentences with one comma each",
         "We met in May, when the lakes were still cold and grey\n"
         "Later on, the summer came with long evenings by the water\n"
         "In the end, we all went home a little sad that autumn\n",
         false, std::nullopt},
        {"a Markdown table", "a | b\n--- | ---\n1 | 2\n", false, std::nullopt},
        {"framed rows", "|a|b|\n|1|2|\n|3|4|\n", false, std::nullopt},
        {"statements that end in semicolons", "int a = 1;\nint b = 2;\nreturn a + b;\n", false, std::nullopt},
        {"a list of lines that end in commas", "{ a list, generated }\n'al',\n'ah',\n'ax',\n", false, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(delimiter_by_content(test.text, test.cut), test.delimiter);
    }
}

// Spaces around the number, a percent sign and grouping marks between digits are accepted. A comma
// needs digits on both sides, so "1,2," and ",5" fail although ".5" passes, and an exponent needs
// its digits, so "1e" fails.
TEST(LooksNumeric, ReadsNumbersInTheirCommonForms) {
    static const struct {
        std::string_view text;
        bool numeric;
    } cases[] = {
        {"42", true},    {"-1,234.5", true}, {"3e8", true},    {" 12% ", true}, {".5", true},
        {"1_000", true}, {"", false},        {"-", false},     {"1e", false},   {"12a", false},
        {"1,2,", false}, {"abc", false},     {"1.2.3", false}, {",5", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(looks_numeric(test.text), test.numeric);
    }
}

}  // namespace
}  // namespace brevora::core::table
