#pragma once
// What the document helper writes for text documents and slides: Markdown, with every character of the document's
// own text escaped so that it reads as text (the page sanitises the result as it does any Markdown file).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::document {

// Markdown output of a document's text beyond this many bytes is cut, and says so.
inline constexpr std::size_t markdown_limit_bytes = 1'048'576;

// text with Markdown's and HTML's special characters escaped, and line ends made spaces.
[[nodiscard]] std::string escape_markdown(std::string_view text);

// One paragraph's runs of text, with their emphasis.
class paragraph_text {
public:
    void add(std::string_view text, bool bold, bool italic);
    void line_break();
    [[nodiscard]] bool empty() const noexcept;
    // The paragraph as one Markdown line (line breaks as <br>).
    [[nodiscard]] std::string markdown() const;
    // The plain text of the paragraph.
    [[nodiscard]] std::string plain() const;
    void clear() { m_runs.clear(); }

private:
    struct run {
        std::string text;
        bool bold = false;
        bool italic = false;
        bool line_break = false;
    };
    std::vector<run> m_runs;
};

// The Markdown of a whole document, cut at markdown_limit_bytes.
class markdown_writer {
public:
    // Appends a block (a paragraph, a heading, a table) followed by a blank line.
    void block(std::string_view markdown);
    void heading(int level, const paragraph_text& text);
    void list_item(int level, bool ordered, const paragraph_text& text);
    void paragraph(const paragraph_text& text);
    // A table of cells' Markdown, its first row as the header.
    void table(const std::vector<std::vector<std::string>>& rows);
    void picture(std::string_view address, std::string_view description);
    void rule();

    [[nodiscard]] bool cut() const noexcept { return m_cut; }
    [[nodiscard]] std::string take() { return std::move(m_out); }

private:
    void append(std::string_view text);
    std::string m_out;
    bool m_cut = false;
    bool m_in_list = false;
};

}  // namespace brevora::document
