#pragma once
// The fixed sets behind classification: code extensions, code file names and highlighting languages.
// Every key is lower-case ASCII; callers lower-case what they look up.

#include <string_view>

namespace brevora::core {

// True when a lower-cased extension marks a source file that gets the code view.
[[nodiscard]] bool is_code_extension(std::string_view lower_extension) noexcept;

// True when a lower-cased file name (Makefile, .gitignore, ...) marks a source file that gets the code view.
[[nodiscard]] bool is_code_file_name(std::string_view lower_name) noexcept;

// The highlighting language id for a lower-cased extension, or "" when it has none. The text is static.
[[nodiscard]] std::string_view language_for_lower_extension(std::string_view lower_extension) noexcept;

}  // namespace brevora::core
