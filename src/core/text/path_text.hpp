#pragma once
// Everything the core reads out of a path's text, worked out from the text alone (never from the file system):
// its last component, the name's extension, its directory, joining a directory and a name, and the path shown as
// text. Paths are arbitrary bytes; a part that must be text is checked for UTF-8 where it is taken.
//
// One reading of the components serves every caller. Repeated slashes do not make components, nor does a
// trailing slash; a leading slash is the root; a "." after the start names the directory before it ("photos/."
// is photos), while a leading "." stays a component of its own. ".." is never resolved: it is a component that
// is not a name, so "a/.." has no last name, and its directory is the text before it, "a".

#include <optional>
#include <string>
#include <string_view>

namespace brevora::core {

// The last component of path when it is a name (not the root, ".", ".." or empty); otherwise nullopt.
[[nodiscard]] std::optional<std::string_view> last_component(std::string_view path) noexcept;

// The text after the last dot of a file name, where a dot in the first position does not count;
// nullopt when there is no such dot. "archive.tar.gz" -> "gz", ".env" -> nullopt, "name." -> "".
[[nodiscard]] std::optional<std::string_view> extension_of_name(std::string_view name) noexcept;

// The directory of path: the text before its last component, without the slashes and "." components that end
// it, but never the root's slash nor a leading ".". "/a/b.png" -> "/a", "/b.png" -> "/", "b.png" -> "",
// "a/.." -> "a". nullopt for the root alone and for the empty path, which have no directory.
[[nodiscard]] std::optional<std::string_view> directory_of_path(std::string_view path) noexcept;

// directory, a slash unless directory already ends in one, and name.
[[nodiscard]] std::string joined_path(std::string_view directory, std::string_view name);

// path as the file system is asked for it when relative paths are taken from folder (an absolute folder; empty
// means the working folder): folder and path joined for a relative path, path itself otherwise. The empty path
// stays empty, naming nothing, wherever it is taken from.
[[nodiscard]] std::string path_in_folder(std::string_view path, std::string_view folder);

// The parts of a path that classification and the builder look at, taken in one reading of the path.
struct PathName {
    std::optional<std::string_view> name;       // the last component, when it is a name in valid UTF-8
    std::optional<std::string_view> extension;  // the last component's extension, when it is valid UTF-8
};

// Reads path's last component and its extension; a part that is not valid UTF-8 counts as absent (a name that
// is not UTF-8 can still have a UTF-8 extension). The views point into path.
[[nodiscard]] PathName path_name(std::string_view path);

// The record's file_name: the last component when it is a valid UTF-8 name, else "unknown".
[[nodiscard]] std::string display_file_name(const PathName& name);
[[nodiscard]] std::string display_file_name(std::string_view path);

// path (or any other bytes) as text for a record or a message: bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string display_path(std::string_view path);

}  // namespace brevora::core
