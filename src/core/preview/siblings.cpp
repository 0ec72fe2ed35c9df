#include "core/preview/siblings.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "core/preview/preview_builder.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {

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
