#include "core/preview/siblings.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/file_reader.hpp"
#include "core/preview/name_order.hpp"
#include "core/preview/preview_builder.hpp"
#include "core/text/json_writer.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

// The image extensions, lower-case, in the order they are tried.
constexpr std::array<std::string_view, 11> image_extensions = {"png", "jpg", "jpeg", "gif", "bmp", "webp",
                                                               "svg", "ico", "tiff", "tif", "avif"};

bool is_image_extension(std::string_view extension) {
    if (!is_valid_utf8(extension))
        return false;
    const std::string key = to_lower_unicode(extension);
    return std::find(image_extensions.begin(), image_extensions.end(), key) != image_extensions.end();
}

bool is_listed_image(std::string_view name) {
    const std::optional<std::string_view> extension = extension_of_name(name);
    return extension && is_image_extension(*extension) && is_valid_utf8(name);
}

struct directory_closer {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

}  // namespace

result<std::vector<std::string>> list_images(const std::string& directory) {
    const std::unique_ptr<DIR, directory_closer> stream(::opendir(directory.c_str()));
    if (!stream)
        return error{os_error_text(errno)};

    std::vector<std::string> names;
    // readdir returns null both at the end and on a failure part-way; either way the listing ends with what it has.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !is_listed_image(name))
            continue;
        names.emplace_back(name);
    }
    sort_in_name_order(names, [](const std::string& name) -> std::string_view { return name; });
    return names;
}

std::string to_json(const SiblingImages& siblings) {
    std::string out;
    std::size_t size = 48 + siblings.files.size() + json_string_size(siblings.directory);
    for (const std::string& name : siblings.files)
        size += json_string_size(name);
    out.reserve(size);

    out += '{';
    append_json_key(out, "files");
    out += '[';
    for (std::size_t i = 0; i < siblings.files.size(); ++i) {
        if (i > 0)
            out += ',';
        append_json_string(out, siblings.files[i]);
    }
    out += "],";
    append_json_key(out, "current_index");
    append_json_int(out, siblings.current_index);
    out += ',';
    append_json_key(out, "directory");
    append_json_string(out, siblings.directory);
    out += '}';
    return out;
}

result<SiblingImages> get_sibling_images(const std::string& path, const std::string& folder) {
    const std::optional<std::string_view> directory = directory_of_path(path);
    if (!directory)
        return error{"File '" + display_path(path) + "' has no parent directory"};

    const std::string directory_path(*directory);
    result<std::vector<std::string>> names = list_images(path_in_folder(directory_path, folder));
    if (!names)
        return error{"Cannot read dir '" + display_path(directory_path) + "': " + names.message()};

    SiblingImages siblings;
    siblings.files = std::move(names).value();
    // Case matters here: of Photo.png and photo.png only the one passed on the command line is current.
    const std::optional<std::string_view> current = last_component(path);
    if (current) {
        const auto found = std::find(siblings.files.begin(), siblings.files.end(), *current);
        if (found != siblings.files.end())
            siblings.current_index = static_cast<std::int32_t>(found - siblings.files.begin());
    }
    siblings.directory = display_path(directory_path);
    return siblings;
}

result<std::string> load_image_by_index(const std::string& path, std::int32_t index, const std::string& folder) {
    const std::optional<std::string_view> directory = directory_of_path(path);
    if (!directory)
        return error{"File has no parent directory"};

    const std::string directory_path(*directory);
    result<std::vector<std::string>> names = list_images(path_in_folder(directory_path, folder));
    if (!names)
        return error{"ReadDir failed for '" + display_path(directory_path) + "': " + names.message()};

    // With no image at all there is no last position to show: "(0--1)" would read as nonsense.
    if (names->empty()) {
        return error{"Index " + std::to_string(index) + " out of range (the directory holds no images)"};
    }
    if (index < 0 || static_cast<std::size_t>(index) >= names->size()) {
        return error{"Index " + std::to_string(index) + " out of range (0-" + std::to_string(names->size() - 1) + ")"};
    }

    // The record's file_name is the listed name: a listed name is valid UTF-8, holds no slash and is never "." or
    // "..", so the builder takes exactly that name as the joined path's last component.
    const std::string& name = names.value()[static_cast<std::size_t>(index)];
    return preview_file(joined_path(path_in_folder(directory_path, folder), name));
}

}  // namespace brevora::core
