#include "core/preview/siblings.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <utility>

#include "core/preview/classification.hpp"
#include "core/file_reader.hpp"
#include "core/text/json_writer.hpp"
#include "core/text/path_text.hpp"
#include "core/preview/preview_builder.hpp"
#include "core/text/text_case.hpp"

namespace brevora::core {
namespace {

// The image extensions, lower-case, in the order they are tried.
constexpr std::array<std::string_view, 11> image_extensions = {"png",  "jpg", "jpeg", "gif", "bmp", "webp",
                                                               "svg",  "ico", "tiff", "tif", "avif"};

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

// The last component of path. Slashes at the end and "." segments that are not at the very start are skipped; what
// remains of a path made only of slashes is the root. nullopt for the empty path.
std::optional<component> last_component_of(std::string_view path) noexcept {
    if (path.empty()) return std::nullopt;
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end == 0) return component{0, 1, component_kind::root};
        const std::size_t begin = segment_start(path, end);
        if (is_dot_segment(path, begin, end)) {
            if (begin == 0) return component{0, 1, component_kind::current};
            end = begin;
            continue;
        }
        const bool dot_dot = end - begin == 2 && path[begin] == '.' && path[begin + 1] == '.';
        return component{begin, end, dot_dot ? component_kind::parent : component_kind::name};
    }
}

bool is_image_extension(std::string_view extension) {
    if (!is_valid_utf8(extension)) return false;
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

std::string joined_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

}  // namespace

std::string to_json(const SiblingImages& siblings) {
    std::string out;
    std::size_t size = 48 + siblings.files.size() + json_string_size(siblings.directory);
    for (const std::string& name : siblings.files) size += json_string_size(name);
    out.reserve(size);

    out += '{';
    append_json_key(out, "files");
    out += '[';
    for (std::size_t i = 0; i < siblings.files.size(); ++i) {
        if (i > 0) out += ',';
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

std::optional<std::string_view> directory_of_path(std::string_view path) noexcept {
    const std::optional<component> last = last_component_of(path);
    if (!last || last->kind == component_kind::root) return std::nullopt;

    // Drop the slashes and "." segments before the last component, but never the root's slash nor a leading ".".
    const std::size_t floor = path.front() == '/' ? 1 : 0;
    std::size_t end = last->begin;
    while (end > floor) {
        if (path[end - 1] == '/') {
            --end;
            continue;
        }
        const std::size_t begin = segment_start(path, end);
        if (begin == 0 || !is_dot_segment(path, begin, end)) break;
        end = begin;
    }
    return path.substr(0, end);
}

std::string_view current_name_of_path(std::string_view path) noexcept {
    const std::optional<component> last = last_component_of(path);
    if (!last || last->kind != component_kind::name) return {};
    return path.substr(last->begin, last->end - last->begin);
}

result<std::vector<std::string>> list_images(const std::string& directory) {
    const std::unique_ptr<DIR, directory_closer> stream(::opendir(directory.c_str()));
    if (!stream) return error{os_error_text(errno)};

    std::vector<keyed_name> images;
    // readdir returns null both at the end and on a failure part-way; either way the listing ends with what it has.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !is_listed_image(name)) continue;
        images.push_back({to_lower_unicode(name), std::string(name)});
    }

    // Each key is formed once per name; comparing std::string compares bytes as unsigned, which for UTF-8 is
    // code-point order, and a prefix sorts first.
    std::stable_sort(images.begin(), images.end(),
                     [](const keyed_name& a, const keyed_name& b) { return a.key < b.key; });

    std::vector<std::string> names;
    names.reserve(images.size());
    for (keyed_name& image : images) names.push_back(std::move(image.name));
    return names;
}

result<SiblingImages> get_sibling_images(const std::string& path) {
    const std::optional<std::string_view> directory = directory_of_path(path);
    if (!directory) return error{"File '" + decode_utf8_lossy(path) + "' has no parent directory"};

    const std::string directory_path(*directory);
    result<std::vector<std::string>> names = list_images(directory_path);
    if (!names) return error{"Cannot read dir '" + decode_utf8_lossy(directory_path) + "': " + names.message()};

    SiblingImages siblings;
    siblings.files = std::move(names).value();
    // Case matters here: of Photo.png and photo.png only the one passed on the command line is current.
    const std::string_view current = current_name_of_path(path);
    const auto found = std::find(siblings.files.begin(), siblings.files.end(), current);
    if (!current.empty() && found != siblings.files.end()) {
        siblings.current_index = static_cast<std::int32_t>(found - siblings.files.begin());
    }
    siblings.directory = decode_utf8_lossy(directory_path);
    return siblings;
}

result<FilePreview> load_image_by_index(const std::string& path, std::int32_t index) {
    const std::optional<std::string_view> directory = directory_of_path(path);
    if (!directory) return error{"File has no parent directory"};

    const std::string directory_path(*directory);
    result<std::vector<std::string>> names = list_images(directory_path);
    if (!names) return error{"ReadDir failed for '" + decode_utf8_lossy(directory_path) + "': " + names.message()};

    // With no image at all there is no last position to show: "(0--1)" would read as nonsense.
    if (names->empty()) {
        return error{"Index " + std::to_string(index) + " out of range (the directory holds no images)"};
    }
    if (index < 0 || static_cast<std::size_t>(index) >= names->size()) {
        return error{"Index " + std::to_string(index) + " out of range (0-" + std::to_string(names->size() - 1) + ")"};
    }

    std::string& name = names.value()[static_cast<std::size_t>(index)];
    const std::string image_path = joined_path(directory_path, name);
    const FileClassification classification = classify_file(image_path);
    result<FilePreview> built = build_preview(image_path, classification.kind, classification.mime_type);
    if (!built) return built;
    built->file_name = std::move(name);
    return built;
}

}  // namespace brevora::core
