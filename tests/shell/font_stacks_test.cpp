// The stylesheets' font stacks, less the families that the machine lacks.

#include "shell/font_stacks.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A machine with none of the families named in the cases but DejaVu Sans Mono, and none that its configuration
// prefers for system-ui; keywords must never be asked about.
bool lacks(std::string_view family) {
    // EXPECT_ rather than ASSERT_, because ASSERT_ returns without a value and so doesn't compile
    // in a function that returns bool.
    EXPECT_NE(family, "monospace");
    EXPECT_NE(family, "sans-serif");
    // True means missing. That holds for system-ui and -apple-system too, so in the first case
    // --font-sans shrinks from five entries to sans-serif alone.
    return family != "DejaVu Sans Mono";
}

// Each case compares the whole text, so the expected side also fixes the spacing, comments and
// quotes around a shortened stack. Where nothing is to be removed, the css and expected strings
// are identical, even in odd spacing such as the space before a comma. A stack is also expected
// back whole when removal would leave it empty, or when it ends in !important.
TEST(FontStacks, MissingFamiliesLeaveTheStacksAndNothingElse) {
    const struct {
        const char* name;
        // A doubled backslash here is a single one in the stylesheet, which makes it a CSS escape.
        // The name that contains it must stay, although lacks would answer true for it.
        const char* css;
        const char* expected;
    } cases[] = {
        {"custom properties",
         ":root {\n  --bg: #1a1a1a;\n  --font-mono: 'Menlo', 'Consolas', 'DejaVu Sans Mono', monospace;\n"
         "  --font-sans: -apple-system, BlinkMacSystemFont, 'Segoe UI', system-ui, sans-serif;\n}",
         ":root {\n  --bg: #1a1a1a;\n  --font-mono: 'DejaVu Sans Mono', monospace;\n"
         "  --font-sans: sans-serif;\n}"},
        {"a theme's declaration, unquoted names of several words, a comment first",
         "code[class*=\"language-\"],\npre[class*=\"language-\"] {\n\tcolor: #ccc;\n\t/* the theme's */ "
         "font-family: Consolas, Monaco, 'Andale Mono', Ubuntu   Mono, monospace;\n\tfont-size: 1em;\n}",
         "code[class*=\"language-\"],\npre[class*=\"language-\"] {\n\tcolor: #ccc;\n\t/* the theme's */ "
         "font-family: monospace;\n\tfont-size: 1em;\n}"},
        {"last declaration without a semicolon, capitals in the property", "a{FONT-FAMILY:\"Menlo\",monospace}",
         "a{FONT-FAMILY:monospace}"},
        {"other properties, selectors with colons, strings and comments that look like stacks",
         "a:hover { color: red } b::after { content: 'font-family: Menlo, x;' }\n"
         "/* font-family: Menlo, monospace; */ c { background: url(\"x;y\") }",
         "a:hover { color: red } b::after { content: 'font-family: Menlo, x;' }\n"
         "/* font-family: Menlo, monospace; */ c { background: url(\"x;y\") }"},
        {"references, functions, the engine's keywords and escaped names are kept",
         "a { font-family: var(--font-mono), Menlo, -webkit-body, 'Me\\6elo', monospace; }",
         "a { font-family: var(--font-mono), -webkit-body, 'Me\\6elo', monospace; }"},
        {"a stack that would lose every family stays", "a { font-family: Menlo, Consolas; }",
         "a { font-family: Menlo, Consolas; }"},
        {"an !important stack stays", "a { font-family: Menlo, monospace !important; }",
         "a { font-family: Menlo, monospace !important; }"},
        {"a stack with nothing missing stays byte for byte", "a { font-family:'DejaVu Sans Mono' ,monospace }",
         "a { font-family:'DejaVu Sans Mono' ,monospace }"},
        {"inside an at-rule", "@media (min-width: 1px) { a { font-family: Menlo, monospace; } }",
         "@media (min-width: 1px) { a { font-family: monospace; } }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brevora::shell::without_missing_families(c.css, lacks), c.expected);
    }
}

// The predicate here reports nothing as missing, so the text must come back unchanged and the set
// holds each name that was asked about.
TEST(FontStacks, EachFamilyIsAskedAboutByItsName) {
    std::set<std::string> asked;
    const auto record = [&asked](std::string_view family) {
        // The view is copied into a string of the set's own, since the text behind it need not
        // outlive the call.
        asked.emplace(family);
        return false;
    };
    // The line break inside the unquoted name must reach the predicate as one space, giving
    // "Andale Mono", and quoted names must arrive without their quotes.
    const std::string css = "a { font-family: \"Ubuntu Mono\", Andale\n Mono, 'Segoe UI', system-ui, serif; }";
    EXPECT_EQ(brevora::shell::without_missing_families(css, record), css);
    // Valid only after the call above has filled the set. serif is absent because it is a keyword,
    // while system-ui is asked about like a family. A set ignores order and repeats, so neither is
    // fixed here.
    EXPECT_EQ(asked, (std::set<std::string>{"Andale Mono", "Segoe UI", "Ubuntu Mono", "system-ui"}));
}

}  // namespace
