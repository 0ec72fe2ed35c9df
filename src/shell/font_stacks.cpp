#include "shell/font_stacks.hpp"

#include <array>
#include <vector>

#include "core/text/text_case.hpp"

namespace brevora::shell {
namespace {

// Keywords that stand in a stack without naming an installed family. Not system-ui: the engine asks fontconfig for
// it by that name, as for a family, and shows it only when the family that the configuration prefers for it is
// installed; elsewhere every face it lays out first pays a slow match for nothing.
constexpr std::array<std::string_view, 17> keywords = {
    "serif", "sans-serif", "monospace", "cursive", "fantasy", "ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded",
    "math",  "emoji",      "fangsong",  "inherit", "initial", "unset",    "revert",        "revert-layer",
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The index just past the quoted string that starts at text[start], or text.size() when it is not closed.
std::size_t skip_string(std::string_view text, std::size_t start) {
    const char quote = text[start];
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

// The index just past the comment that starts at text[start], or text.size() when it is not closed.
std::size_t skip_comment(std::string_view text, std::size_t start) {
    const auto end = text.find("*/", start + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
}

// The items of a stack, split at the commas outside quotes and parentheses.
std::vector<std::string_view> split_stack(std::string_view value) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '"' || c == '\'') {
            i = skip_string(value, i);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            items.push_back(value.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    items.push_back(value.substr(start));
    return items;
}

// The family that an item of a stack names: the text between its quotes, or its words joined by one space; empty
// for anything that is not a plain family name (a keyword, a var() or other function, an escaped name), which is
// never asked about.
std::string family_named_by(std::string_view item) {
    item = trim(item);
    if (item.empty() || item.find('\\') != std::string_view::npos || item.find('(') != std::string_view::npos)
        return {};
    if (item.front() == '"' || item.front() == '\'') {
        if (item.size() < 2 || item.back() != item.front())
            return {};
        return std::string(item.substr(1, item.size() - 2));
    }
    // The engine's own keywords; -apple-system is not one of them here, it is looked up as a family.
    if (core::equal_ignoring_ascii_case(item.substr(0, 8), "-webkit-"))
        return {};
    for (const auto keyword : keywords) {
        if (core::equal_ignoring_ascii_case(item, keyword))
            return {};
    }
    std::string family;
    for (std::size_t i = 0; i < item.size();) {
        if (is_blank(item[i])) {
            while (i < item.size() && is_blank(item[i]))
                ++i;
            family += ' ';
            continue;
        }
        family += item[i++];
    }
    return family;
}

bool is_font_stack_property(std::string_view name) {
    return core::equal_ignoring_ascii_case(name, "font-family") || name.starts_with("--font");
}

bool marked_important(std::string_view value) {
    for (std::size_t i = value.find('!'); i != std::string_view::npos; i = value.find('!', i + 1)) {
        if (core::equal_ignoring_ascii_case(trim(value.substr(i + 1)).substr(0, 9), "important"))
            return true;
    }
    return false;
}

// The value of a font stack less its missing families, with the blanks around it as they were.
std::string stack_without_missing(std::string_view value, const FamilyIsMissing& is_missing) {
    if (marked_important(value))
        return std::string(value);
    const auto items = split_stack(value);
    std::vector<std::string_view> kept;
    for (const auto item : items) {
        const auto family = family_named_by(item);
        if (family.empty() || !is_missing(family))
            kept.push_back(trim(item));
    }
    if (kept.size() == items.size() || kept.empty())
        return std::string(value);
    const auto body = trim(value);
    const auto leading = static_cast<std::size_t>(body.data() - value.data());
    std::string result(value.substr(0, leading));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += ", ";
        result += kept[i];
    }
    result += value.substr(leading + body.size());
    return result;
}

// One declaration's text (or a selector's, which has no property of ours), rewritten when it sets a font stack; a
// comment may come before the declaration.
void append_segment(std::string& out, std::string_view segment, const FamilyIsMissing& is_missing) {
    const auto colon = segment.find(':');
    auto name = segment.substr(0, colon == std::string_view::npos ? 0 : colon);
    if (const auto comment_end = name.rfind("*/"); comment_end != std::string_view::npos)
        name.remove_prefix(comment_end + 2);
    if (colon == std::string_view::npos || !is_font_stack_property(trim(name))) {
        out += segment;
        return;
    }
    out += segment.substr(0, colon + 1);
    out += stack_without_missing(segment.substr(colon + 1), is_missing);
}

}  // namespace

std::string without_missing_families(std::string_view css, const FamilyIsMissing& is_missing) {
    std::string out;
    out.reserve(css.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < css.size();) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            i = skip_comment(css, i);
            continue;
        }
        if (c == '"' || c == '\'') {
            i = skip_string(css, i);
            continue;
        }
        if (c == '{' || c == '}' || c == ';') {
            append_segment(out, css.substr(start, i - start), is_missing);
            out += c;
            start = i + 1;
        }
        ++i;
    }
    append_segment(out, css.substr(start), is_missing);
    return out;
}

}  // namespace brevora::shell
