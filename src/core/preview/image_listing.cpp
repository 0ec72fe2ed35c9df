#include "core/preview/image_listing.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

#include "core/file_reader.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"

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

struct keyed_name {
    std::string key;
    std::string name;
};

}  // namespace

result<std::vector<std::string>> list_images(const std::string& directory) {
    const std::unique_ptr<DIR, directory_closer> stream(::opendir(directory.c_str()));
    if (!stream)
        return error{os_error_text(errno)};

    std::vector<keyed_name> images;
    // readdir returns null both at the end and on a failure part-way; either way the listing ends with what it has.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !is_listed_image(name))
            continue;
        images.push_back({to_lower_unicode(name), std::string(name)});
    }

    // Each key is formed once per name; comparing std::string compares bytes as unsigned, which for UTF-8 is
    // code-point order, and a prefix sorts first.
    std::stable_sort(images.begin(), images.end(),
                     [](const keyed_name& a, const keyed_name& b) { return a.key < b.key; });

    std::vector<std::string> names;
    names.reserve(images.size());
    for (keyed_name& image : images)
        names.push_back(std::move(image.name));
    return names;
}

}  // namespace brevora::core
