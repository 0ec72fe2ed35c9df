/*
 * Turns a document's runs of text into Markdown and collects them in one output of limited size. A
 * reader adds runs to a paragraph_text, which escapes and marks them when markdown() is called,
 * and passes it to a markdown_writer method. Those methods end in append(), the one place that
 * enforces the limit, either directly or through block(), which sets off each piece with a blank
 * line. Table cells must arrive as finished Markdown, since table() escapes nothing.
 */
#include "helpers/document/markdown.hpp"

#include <algorithm>

namespace brevora::document {

std::string escape_markdown(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '#':
        case '|':
        case '~':
        case '!':
        case '+':
        case '-':
        case '=':
        case '{':
        case '}':
        case '(':
        case ')':
            out += '\\';
            out += c;
            break;
        // A line end kept as it is could start a new block, such as a list or a heading.
        case '\n':
        case '\r':
            out += ' ';
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void paragraph_text::add(std::string_view text, bool bold, bool italic) {
    if (text.empty())
        return;
    // Runs of the same emphasis are merged, because two bold runs written one after the other
    // would give "**a****b**" and not one bold "ab".
    if (!m_runs.empty() && !m_runs.back().line_break && m_runs.back().bold == bold && m_runs.back().italic == italic) {
        m_runs.back().text += text;
        return;
    }
    m_runs.push_back({std::string(text), bold, italic, false});
}

void paragraph_text::line_break() {
    m_runs.push_back({{}, false, false, true});
}

bool paragraph_text::empty() const noexcept {
    // A paragraph without runs counts as empty too, as all_of is true for no elements.
    return std::ranges::all_of(
        m_runs, [](const run& r) { return r.line_break || r.text.find_first_not_of(" \t") == std::string::npos; });
}

std::string paragraph_text::markdown() const {
    std::string out;
    for (const run& r : m_runs) {
        if (r.line_break) {
            out += "<br>";
            continue;
        }
        // Emphasis marks must touch the text they mark: spaces go outside them.
        const std::size_t first = r.text.find_first_not_of(' ');
        if (first == std::string::npos) {
            out += r.text;
            continue;
        }
        // For a bold " ab ", first is 1 and last is 2, which gives " **ab** ".
        const std::size_t last = r.text.find_last_not_of(' ');
        const std::string_view marks = r.bold && r.italic ? "***" : r.bold ? "**" : r.italic ? "*" : "";
        out.append(r.text, 0, first);
        out += marks;
        out += escape_markdown(std::string_view(r.text).substr(first, last + 1 - first));
        out += marks;
        out.append(r.text, last + 1);
    }
    // A paragraph that begins as a list item or a numbered line would read as one.
    const std::size_t digits = out.find_first_not_of("0123456789");
    // "12. May" has digits at 2 and becomes "12\. May". A paragraph of digits alone gives npos and
    // stays as it is.
    if (digits > 0 && digits != std::string::npos && (out[digits] == '.' || out[digits] == ')'))
        out.insert(digits, "\\");
    return out;
}

std::string paragraph_text::plain() const {
    std::string out;
    for (const run& r : m_runs)
        out += r.line_break ? std::string("\n") : r.text;
    return out;
}

void markdown_writer::append(std::string_view text) {
    if (m_cut)
        return;
    // A piece that does not fit is left out whole, so no escape or table row is split, and m_cut
    // then stops smaller pieces from following after a gap.
    if (m_out.size() + text.size() > markdown_limit_bytes) {
        m_cut = true;
        return;
    }
    m_out += text;
}

void markdown_writer::block(std::string_view markdown) {
    // Without a blank line, Markdown would read the block as a continuation of the last list item.
    if (m_in_list) {
        append("\n");
        m_in_list = false;
    }
    append(markdown);
    append("\n\n");
}

void markdown_writer::heading(int level, const paragraph_text& text) {
    if (text.empty())
        return;
    block(std::string(static_cast<std::size_t>(std::clamp(level, 1, 6)), '#') + " " + text.markdown());
}

void markdown_writer::list_item(int level, bool ordered, const paragraph_text& text) {
    // Four spaces a level nest an item under either marker: level 2 gives 8 spaces, and levels
    // above 8 stay at 32. Ordered items are all written as "1. ", from which Markdown counts on by
    // itself.
    std::string line(static_cast<std::size_t>(std::clamp(level, 0, 8)) * 4, ' ');
    line += ordered ? "1. " : "- ";
    line += text.markdown();
    line += '\n';
    append(line);
    m_in_list = true;
}

void markdown_writer::paragraph(const paragraph_text& text) {
    if (!text.empty())
        block(text.markdown());
}

void markdown_writer::table(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty())
        return;
    std::size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    if (columns == 0)
        return;
    std::string out;
    const auto write_row = [&](const std::vector<std::string>& row) {
        out += '|';
        for (std::size_t column = 0; column < columns; ++column) {
            out += ' ';
            // Shorter rows are filled up with empty cells to the width of the widest one.
            if (column < row.size())
                out += row[column];
            out += " |";
        }
        out += '\n';
    };
    write_row(rows.front());
    out += '|';
    for (std::size_t column = 0; column < columns; ++column)
        out += "---|";
    out += '\n';
    for (std::size_t at = 1; at < rows.size(); ++at)
        write_row(rows[at]);
    block(out);
}

void markdown_writer::picture(std::string_view address, std::string_view description) {
    // In angle brackets, the address may hold spaces and parentheses; it never holds a line end or ">".
    std::string destination(address);
    std::erase_if(destination, [](char c) { return c == '\n' || c == '\r' || c == '<' || c == '>'; });
    block("![" + escape_markdown(description) + "](<" + destination + ">)");
}

void markdown_writer::rule() {
    // The blank line that block() leaves before this matters: directly under a line of text, "---"
    // would make that text a heading.
    block("---");
}

}  // namespace brevora::document
