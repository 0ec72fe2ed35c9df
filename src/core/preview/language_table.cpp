/*
 * Answers whether an extension or a file name counts as code, and which highlighting id an
 * extension gets, by binary search over constant sorted tables. The code set and the language
 * table are separate and only partly overlap: "cmake" is code without a language, while "md" has a
 * language but is not in the code set. An edit to one therefore does not carry over to the other.
 * Nothing is allocated or changed at run time, so calls need no order.
 */
#include "core/preview/language_table.hpp"

#include <algorithm>
#include <array>

namespace brevora::core {
namespace {

using namespace std::string_view_literals;

// Each table is kept in byte order so that it can be binary-searched; the static_asserts below hold us to that.

constexpr std::array code_extensions = {
    "bash"sv,      "c"sv,          "cfg"sv,     "clj"sv,   "cmake"sv, "conf"sv,       "cpp"sv,  "cs"sv,    "css"sv,
    "dhall"sv,     "dockerfile"sv, "elv"sv,     "env"sv,   "erl"sv,   "ex"sv,         "exs"sv,  "fish"sv,  "fs"sv,
    "gitignore"sv, "go"sv,         "graphql"sv, "h"sv,     "hpp"sv,   "hs"sv,         "htm"sv,  "html"sv,  "ini"sv,
    "java"sv,      "js"sv,         "json"sv,    "jsx"sv,   "kt"sv,    "less"sv,       "lisp"sv, "lua"sv,   "makefile"sv,
    "ml"sv,        "nim"sv,        "nix"sv,     "php"sv,   "pl"sv,    "properties"sv, "ps1"sv,  "py"sv,    "r"sv,
    "rb"sv,        "rs"sv,         "sass"sv,    "scala"sv, "scss"sv,  "sh"sv,         "sql"sv,  "swift"sv, "toml"sv,
    "ts"sv,        "tsx"sv,        "vim"sv,     "xml"sv,   "yaml"sv,  "yml"sv,        "zig"sv,  "zsh"sv,
};
static_assert(code_extensions.size() == 62);
// Finds the first neighbours where the left key is equal to or greater than the right, so a
// duplicate fails the build just as a misplaced key does.
static_assert(std::ranges::adjacent_find(code_extensions, std::ranges::greater_equal{}) == code_extensions.end());

// Names keep their leading dot here, and "." sorts before the letters, so dotted names come first.
constexpr std::array code_file_names = {
    ".env"sv, ".gitignore"sv, "dockerfile"sv, "gemfile"sv, "makefile"sv, "rakefile"sv,
};
static_assert(std::ranges::adjacent_find(code_file_names, std::ranges::greater_equal{}) == code_file_names.end());

struct language_row {
    std::string_view extension;
    std::string_view language;
};

// The written size guards the row count: an extra row does not compile, and a missing one leaves
// an empty last key, which breaks the order check below.
constexpr std::array<language_row, 57> languages = {{
    {"bash", "bash"},   {"c", "c"},           {"cc", "cpp"},
    {"cfg", "ini"},     {"clj", "clojure"},   {"conf", "ini"},
    {"cpp", "cpp"},     {"cs", "csharp"},     {"css", "css"},
    {"cxx", "cpp"},     {"erl", "erlang"},    {"ex", "elixir"},
    {"exs", "elixir"},  {"fish", "fish"},     {"fs", "fsharp"},
    {"go", "go"},       {"gql", "graphql"},   {"graphql", "graphql"},
    {"h", "c"},         {"hpp", "cpp"},       {"hs", "haskell"},
    {"htm", "html"},    {"html", "html"},     {"ini", "ini"},
    {"java", "java"},   {"js", "javascript"}, {"json", "json"},
    {"jsx", "jsx"},     {"kt", "kotlin"},     {"less", "less"},
    {"lua", "lua"},     {"md", "markdown"},   {"mdx", "markdown"},
    {"ml", "ocaml"},    {"nim", "nim"},       {"nix", "nix"},
    {"php", "php"},     {"pl", "perl"},       {"ps1", "powershell"},
    {"py", "python"},   {"r", "r"},           {"rb", "ruby"},
    {"rs", "rust"},     {"sass", "sass"},     {"scala", "scala"},
    {"scss", "scss"},   {"sh", "bash"},       {"sql", "sql"},
    {"swift", "swift"}, {"toml", "toml"},     {"ts", "typescript"},
    {"tsx", "tsx"},     {"xml", "xml"},       {"yaml", "yaml"},
    {"yml", "yaml"},    {"zig", "zig"},       {"zsh", "bash"},
}};
static_assert(std::ranges::adjacent_find(languages, std::ranges::greater_equal{}, &language_row::extension) ==
              languages.end());

}  // namespace

// The match is exact and by bytes: "cpp" is found, but "CPP" or ".cpp" is not.
bool is_code_extension(std::string_view lower_extension) noexcept {
    return std::ranges::binary_search(code_extensions, lower_extension);
}

bool is_code_file_name(std::string_view lower_name) noexcept {
    return std::ranges::binary_search(code_file_names, lower_name);
}

std::string_view language_for_lower_extension(std::string_view lower_extension) noexcept {
    const auto* const row = std::ranges::lower_bound(languages, lower_extension, {}, &language_row::extension);
    // lower_bound gives the first key not less than the one sought, so a miss can land on a
    // neighbour: "cmake" stops at "conf". The end test must come first, since a key such as "zz"
    // lies past the last row.
    if (row == languages.end() || row->extension != lower_extension)
        return {};
    return row->language;
}

}  // namespace brevora::core
