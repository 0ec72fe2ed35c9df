#pragma once
// The text in which a table travels to the page: one line of JSON that describes the table, then its cells, each
// row's cells joined by cell_separator and the rows joined by row_separator. The page splits only the rows it
// shows. The separators are two characters of the private use area, which JSON carries as they are: the control
// characters meant for this took twice the bytes as JSON escapes, and made the answer of a table half as long again.
// Both the core (comma-separated files) and the document helper (sheets) write it; it needs nothing beyond the standard
// library, so that a helper can include it.

#include <string>
#include <string_view>

namespace brevora::core::table {

inline constexpr std::string_view cell_separator = "\xEE\x80\x80";  // U+E000
inline constexpr std::string_view row_separator = "\xEE\x80\x81";   // U+E001

// Appends a cell's text to out: the two separators, should the text hold them, become U+FFFD.
inline void append_cell(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t at = text.find('\xEE'); at != std::string_view::npos; at = text.find('\xEE', at + 1)) {
        const std::string_view rest = text.substr(at, 3);
        if (rest == cell_separator || rest == row_separator) {
            out.append(text.substr(start, at - start));
            out.append("\xEF\xBF\xBD");
            start = at + 3;
            at += 2;
        }
    }
    out.append(text.substr(start));
}

// True when text, trimmed of spaces, reads as a number: an optional sign, digits with optional group separators,
// an optional fraction and exponent, and an optional percent sign ("-1,234.5", "3e8", "12%", ".5").
[[nodiscard]] inline bool looks_numeric(std::string_view text) noexcept {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '%')
        text.remove_suffix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t at = 0;
    std::size_t digits = 0;
    // Whole part: digits, groups of digits after "," or "_" or a single decimal point.
    bool point = false;
    while (at < text.size()) {
        const char c = text[at];
        if (is_digit(c)) {
            ++digits;
            ++at;
        } else if ((c == ',' || c == '_') && !point && digits > 0 && at + 1 < text.size() && is_digit(text[at + 1])) {
            ++at;
        } else if (c == '.' && !point) {
            point = true;
            ++at;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        const std::size_t exponent_start = at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
        if (at == exponent_start)
            return false;
    }
    return at == text.size();
}

}  // namespace brevora::core::table
