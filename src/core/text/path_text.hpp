#pragma once
// How a path's text is taken apart: its last component, its extension.

#include <optional>
#include <string>
#include <string_view>

namespace brevora::core {

// The last component of path when it is a name (not the root, ".", ".." or empty); otherwise nullopt.
// Repeated and trailing slashes do not make components.
[[nodiscard]] std::optional<std::string_view> last_component(std::string_view path) noexcept;

// The text after the last dot of a file name, where a dot in the first position does not count;
// nullopt when there is no such dot. "archive.tar.gz" -> "gz", ".env" -> nullopt, "name." -> "".
[[nodiscard]] std::optional<std::string_view> extension_of_name(std::string_view name) noexcept;

// The record's file_name: the last component when it is a valid UTF-8 name, else "unknown".
[[nodiscard]] std::string display_file_name(std::string_view path);

}  // namespace brevora::core
