/*
 * Takes slash-separated paths apart and joins them as text alone: nothing is looked up on disk and
 * ".." is never resolved. last_component_of scans backwards past trailing slashes and "." segments
 * and classifies what it finds; last_component and directory_of_path both start from its answer,
 * so they agree on where the last component begins. path_name adds the UTF-8 checks that
 * display_file_name relies on.
 */
#include "core/text/path_text.hpp"

#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

enum class component_kind { root, current, parent, name };

struct component {
    std::size_t begin = 0;
    std::size_t end = 0;
    component_kind kind = component_kind::name;
};

// Start of the slash-separated segment that ends at end (end > 0, path[end - 1] is not a slash).
std::size_t segment_start(std::string_view path, std::size_t end) noexcept {
    const std::size_t slash = path.rfind('/', end - 1);
    return slash == std::string_view::npos ? 0 : slash + 1;
}

bool is_dot_segment(std::string_view path, std::size_t begin, std::size_t end) noexcept {
    return end - begin == 1 && path[begin] == '.';
}

// The last component of path; nullopt for the empty path. What remains of a path made only of slashes (and "."
// segments after them) is the root.
std::optional<component> last_component_of(std::string_view path) noexcept {
    if (path.empty())
        return std::nullopt;
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/')
            --end;
        if (end == 0)
            return component{0, 1, component_kind::root};
        const std::size_t begin = segment_start(path, end);
        if (is_dot_segment(path, begin, end)) {
            if (begin == 0)
                return component{0, 1, component_kind::current};
            // Resuming at the dot's start lets the slash loop run again: "a/b/./" shrinks to
            // "a/b/", then "a/b", and yields "b" at 2 to 3.
            end = begin;
            continue;
        }
        const bool dot_dot = end - begin == 2 && path[begin] == '.' && path[begin + 1] == '.';
        return component{begin, end, dot_dot ? component_kind::parent : component_kind::name};
    }
}

}  // namespace

// The empty path, the root, "." and ".." give nullopt. The view points into path's characters and
// must not outlive them.
std::optional<std::string_view> last_component(std::string_view path) noexcept {
    const std::optional<component> last = last_component_of(path);
    if (!last || last->kind != component_kind::name)
        return std::nullopt;
    return path.substr(last->begin, last->end - last->begin);
}

std::optional<std::string_view> extension_of_name(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    // A leading dot makes a hidden name (.env, .gitignore), not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // "a.tar.gz" gives "gz"; a trailing dot gives an empty extension, not nullopt.
    return name.substr(dot + 1);
}

std::optional<std::string_view> directory_of_path(std::string_view path) noexcept {
    const std::optional<component> last = last_component_of(path);
    if (!last || last->kind == component_kind::root)
        return std::nullopt;

    // Drop the slashes and "." segments before the last component, but never the root's slash nor a leading ".".
    const std::size_t floor = path.front() == '/' ? 1 : 0;
    std::size_t end = last->begin;
    // For "a/./b", end goes from 4 to 3, 2 and 1, leaving "a"; "./b" keeps its "." and "/b" its
    // "/". A bare "b" gives an empty view, which differs from nullopt.
    while (end > floor) {
        if (path[end - 1] == '/') {
            --end;
            continue;
        }
        const std::size_t begin = segment_start(path, end);
        if (begin == 0 || !is_dot_segment(path, begin, end))
            break;
        end = begin;
    }
    return path.substr(0, end);
}

std::string joined_path(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::string path_in_folder(std::string_view path, std::string_view folder) {
    // An empty folder must not reach joined_path, which would put a slash first and turn a
    // relative path into an absolute one.
    if (path.empty() || folder.empty() || path.front() == '/')
        return std::string(path);
    return joined_path(folder, path);
}

PathName path_name(std::string_view path) {
    PathName parts;
    const std::optional<std::string_view> name = last_component(path);
    if (!name)
        return parts;
    if (is_valid_utf8(*name))
        parts.name = name;
    // Taken from the raw name, so an invalid byte before ".txt" leaves the name unset but still
    // yields "txt".
    parts.extension = extension_of_name(*name);
    if (parts.extension && !is_valid_utf8(*parts.extension))
        parts.extension.reset();
    return parts;
}

std::string display_file_name(const PathName& name) {
    // "unknown" stands both for paths without a named last component and for names that are not
    // valid UTF-8.
    return name.name ? std::string(*name.name) : "unknown";
}

std::string display_file_name(std::string_view path) {
    return display_file_name(path_name(path));
}

std::string display_path(std::string_view path) {
    return decode_utf8_lossy(path);
}

}  // namespace brevora::core
