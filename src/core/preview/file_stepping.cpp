/*
 * Finds a file's neighbour by listing its folder afresh on each call, sorting the names by their
 * lower-case form and moving one place from the file's own name. No position is kept between
 * calls, so files added or removed in the meantime count at the next step. The current file is
 * recognised by its exact bytes, whereas the order depends on the lower-case key alone.
 */
#include "core/preview/file_stepping.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/file_reader.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

struct directory_closer {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// A folder's entry by its type as the listing gives it; only a file system that does not say is asked, without
// following links or starting an automount.
bool is_folder(DIR* stream, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat metadata {};
    // An entry whose status cannot be read counts as a file and stays in the order.
    return ::fstatat(::dirfd(stream), entry.d_name, &metadata, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 &&
           S_ISDIR(metadata.st_mode);
}

struct keyed_name {
    std::string key;
    std::string name;
};

}  // namespace

result<std::string> neighbour_file(const std::string& path, int direction, const std::string& folder) {
    const std::optional<std::string_view> parent = directory_of_path(path);
    if (!parent)
        return error{"File has no parent directory"};
    const std::string directory = parent->empty() ? std::string(".") : std::string(*parent);
    const std::string_view current = last_component(path).value_or(std::string_view());
    const std::unique_ptr<DIR, directory_closer> stream(::opendir(path_in_folder(directory, folder).c_str()));
    if (!stream)
        return error{os_error_text(errno)};

    std::vector<keyed_name> files;
    bool current_listed = false;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name(entry->d_name);
        const bool is_current = name == current;
        if (name == "." || name == ".." || (name.starts_with('.') && !is_current) || !is_valid_utf8(name) ||
            is_folder(stream.get(), *entry))
            continue;
        current_listed = current_listed || is_current;
        files.push_back({to_lower_unicode(name), std::string(name)});
    }
    // A file removed since it was opened still has a place among the others: its own name's.
    if (!current_listed && is_valid_utf8(current))
        files.push_back({to_lower_unicode(current), std::string(current)});
    // Names that differ only in case, such as "A.png" and "a.png", have equal keys and keep the
    // order in which the folder listed them.
    std::stable_sort(files.begin(), files.end(),
                     [](const keyed_name& a, const keyed_name& b) { return a.key < b.key; });

    const auto at =
        std::find_if(files.begin(), files.end(), [&](const keyed_name& file) { return file.name == current; });
    const std::string_view end_message = direction > 0 ? "No next file" : "No previous file";
    // Reached only when the current name is not valid UTF-8, since it was then neither listed nor
    // added.
    if (at == files.end())
        return error{std::string(end_message)};
    // Of three files, the last has index 2: a step forward gives 3, which equals the size and is
    // refused. The index is signed so that -1, one before the first, can be tested.
    const auto index = at - files.begin() + (direction > 0 ? 1 : -1);
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(files.size()))
        return error{std::string(end_message)};
    const std::string& name = files[static_cast<std::size_t>(index)].name;
    return parent->empty() ? name : joined_path(*parent, name);
}

}  // namespace brevora::core
