#include "core/text/path_text.hpp"

#include "core/text/text_case.hpp"

namespace brevora::core {

std::optional<std::string_view> last_component(std::string_view path) noexcept {
    std::string_view rest = path;
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        if (rest.empty()) return std::nullopt;  // "", "/" and "//" name nothing

        const std::size_t slash = rest.rfind('/');
        const std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        // A "." after a slash names the directory before it, just as a trailing slash does: "photos/." is photos.
        if (component == "." && slash != std::string_view::npos) {
            rest = rest.substr(0, slash);
            continue;
        }
        if (component == "." || component == "..") return std::nullopt;
        return component;
    }
}

std::optional<std::string_view> extension_of_name(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    // A leading dot makes a hidden name (.env, .gitignore), not an extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string display_file_name(std::string_view path) {
    const std::optional<std::string_view> name = last_component(path);
    if (!name || !is_valid_utf8(*name)) return "unknown";
    return std::string(*name);
}

}  // namespace brevora::core
