#include "core/preview/local_image.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "core/file_reader.hpp"
#include "core/opened_file.hpp"
#include "core/own_programs.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/content_sniffer.hpp"
#include "core/preview/first_screen_size.hpp"
#include "core/preview/image_decoder.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decode_percent_escapes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

namespace {

// The scheme of a URL reference (RFC 3986, section 3.1), or nullopt for a relative reference.
std::optional<std::string_view> scheme_of(std::string_view reference) noexcept {
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = reference[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        if (!letter && !other)
            return std::nullopt;  // a colon later in a path: "docs/a:b.png" is relative
    }
    return reference.substr(0, colon);
}

// The reference as a URL parser sees it: surrounding spaces and control characters removed, and tabs and line
// breaks anywhere dropped.
std::string url_text_of(std::string_view reference) {
    auto is_space_or_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!reference.empty() && is_space_or_control(reference.front()))
        reference.remove_prefix(1);
    while (!reference.empty() && is_space_or_control(reference.back()))
        reference.remove_suffix(1);
    std::string text;
    text.reserve(reference.size());
    for (char c : reference) {
        if (c != '\t' && c != '\n' && c != '\r')
            text.push_back(c);
    }
    return text;
}

// An image's bytes agree with its type when they start with an image signature; SVG, being text, must at least
// hold an svg element near its start (XML names are case-sensitive). A renamed text or key file does neither.
bool content_is_image(std::string_view mime_type, std::string_view bytes) {
    const std::string_view head = bytes.substr(0, sniff_window);
    if (mime_type == "image/svg+xml"sv)
        return head.find("<svg"sv) != std::string_view::npos;
    const auto sniffed = sniff_mime_type(head);
    return sniffed && sniffed->starts_with("image/"sv);
}

}  // namespace

result<std::string> local_image_path(std::string_view document_path, std::string_view reference) {
    const std::string text = url_text_of(reference);
    std::string_view rest = text;
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));

    bool absolute = false;
    if (const auto scheme = scheme_of(rest)) {
        if (to_lower_unicode(*scheme) != "file"sv)
            return error{"not a file on this computer"};
        rest.remove_prefix(scheme->size() + 1);
        if (rest.starts_with("//"sv)) {
            rest.remove_prefix(2);
            const auto slash = rest.find('/');
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && to_lower_unicode(host) != "localhost"sv)
                return error{"a file on another computer"};
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        }
        absolute = true;  // "file:a.png" names /a.png, as URL parsers read it
    } else if (rest.starts_with("//"sv)) {
        return error{"not a file on this computer"};  // scheme-relative: another host
    }

    std::string path = decode_percent_escapes(rest);
    if (path.empty())
        return error{"no path"};
    if (absolute && !path.starts_with('/'))
        path.insert(path.begin(), '/');
    if (!path.starts_with('/')) {
        const std::string_view directory = directory_of_path(document_path).value_or(""sv);
        if (!directory.empty())
            path = joined_path(directory, path);
    }
    // The system would read the path only up to a zero byte, from the reference or the document's own path, and
    // so open another file than the one named.
    if (path.find('\0') != std::string::npos)
        return error{"a path holding a zero byte"};
    return path;
}

namespace {

// path's components with "." and empty ones dropped and each ".." taking the one before it away; a ".." with
// nothing before it stays (a relative path may start above its folder).
std::vector<std::string_view> normal_components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == "."sv)
            continue;
        if (part == ".."sv && !parts.empty() && parts.back() != ".."sv)
            parts.pop_back();
        else if (part != ".."sv || parts.empty() || parts.back() == ".."sv)
            parts.push_back(part);
    }
    return parts;
}

// path as an absolute path: relative ones are taken from working_folder, or from the process's working folder.
std::string absolute_path(std::string_view path, std::string_view working_folder) {
    std::string absolute = path_in_folder(path, working_folder);
    if (absolute.starts_with('/'))
        return absolute;
    std::string here(PATH_MAX, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr)
        return "/" + absolute;
    here.resize(std::strlen(here.c_str()));
    return joined_path(here, absolute);
}

std::string joined_components(const std::vector<std::string_view>& parts, bool absolute) {
    std::string text = absolute ? "/" : "";
    for (const std::string_view part : parts) {
        if (!text.empty() && !text.ends_with('/'))
            text.push_back('/');
        text.append(part);
    }
    return text;
}

}  // namespace

std::string document_folder(std::string_view document_path, std::string_view working_folder) {
    const std::string_view directory = directory_of_path(document_path).value_or(""sv);
    const std::string absolute = absolute_path(directory.empty() ? "."sv : directory, working_folder);
    // On an absolute path a ".." with nothing before it is the root folder itself.
    std::vector<std::string_view> parts = normal_components(absolute);
    std::erase(parts, ".."sv);
    return joined_components(parts, true);
}

result<std::string> name_below(std::string_view folder, std::string_view path, std::string_view working_folder) {
    const std::string absolute = absolute_path(path, working_folder);
    const std::vector<std::string_view> parts = normal_components(absolute);
    const std::vector<std::string_view> base = normal_components(folder);
    const bool below = parts.size() > base.size() && std::equal(base.begin(), base.end(), parts.begin()) &&
                       std::find(parts.begin(), parts.end(), ".."sv) == parts.end();
    if (!below)
        return error{"'" + std::string(path) + "' is outside the document's folder"};
    return joined_components({parts.begin() + static_cast<std::ptrdiff_t>(base.size()), parts.end()}, false);
}

result<Picture> read_local_image(const std::string& path) {
    OpenedFile file = OpenedFile::open(path);
    return read_local_image(file, path);
}

result<Picture> read_local_image(OpenedFile& file, const std::string& path) {
    const auto& info = file.metadata();
    if (!info)
        return error{"Cannot read '" + path + "': " + info.message()};
    if (!S_ISREG(info->st_mode))
        return error{"'" + path + "' is not a regular file"};
    if (static_cast<std::uint64_t>(info->st_size) > local_image_limit_bytes) {
        return error{"'" + path + "' is too large to show inline"};
    }
    FileClassification classification = classify_file(file, path_name(path));
    if (classification.kind != PreviewKind::Image)
        return error{"'" + path + "' is not an image"};

    // Read one byte beyond the limit: a file that grew since it was looked at is refused, not cut short.
    auto bytes = file.take_prefix(static_cast<std::size_t>(local_image_limit_bytes) + 1);
    if (!bytes)
        return error{"Cannot read '" + path + "': " + bytes.message()};
    if (bytes->size() > local_image_limit_bytes)
        return error{"'" + path + "' is too large to show inline"};
    if (!content_is_image(classification.mime_type, bytes.value())) {
        return error{"'" + path + "' does not hold an image"};
    }
    return Picture{std::move(classification.mime_type), std::move(bytes).value()};
}

result<Picture> local_image_for_page(const std::string& path) {
    OpenedFile file = OpenedFile::open(path);
    return local_image_for_page(file, path);
}

result<Picture> local_image_for_page(OpenedFile& file, const std::string& path, const std::atomic<bool>* cancelled) {
    result<Picture> image = read_local_image(file, path);
    if (!image)
        return image;
    // The picture's header is among the bytes just read: its declared size is read there, not from the file again.
    const std::string_view head = std::string_view(image->bytes).substr(0, picture_header_bytes);
    const ImageRoute route = route_for_picture(image->mime_type, image->bytes.size(), picture_dimensions(head));
    if (route == ImageRoute::Direct)
        return image;
    result<Picture> decoded =
        run_decoder(own_program_path(helper::decoder_program), route, image->mime_type, {file.fd(), path, cancelled});
    if (!decoded)
        return error{"Cannot decode image '" + path + "': " + decoded.message()};
    return decoded;
}

result<Picture> first_screen_for_page(const std::string& path) {
    OpenedFile file = OpenedFile::open(path);
    const FileClassification classification = classify_file(file, path_name(path));
    if (classification.mime_type != "image/jpeg")
        return error{"'" + path + "' is not a JPEG"};
    const auto& metadata = file.metadata();
    if (!metadata)
        return error{"Cannot read '" + path + "': " + metadata.message()};
    const auto file_size = static_cast<std::uint64_t>(metadata->st_size);
    const auto head = file.prefix(picture_header_bytes);
    const std::optional<PictureSize> picture_size = head ? picture_dimensions(head.value()) : std::nullopt;
    // A picture that the helper decodes already arrives within its side limit; only the web view's own get one.
    if (route_for_picture(classification.mime_type, file_size, picture_size) != ImageRoute::Direct)
        return error{"'" + path + "' is decoded by the helper"};
    // Most pictures are too small for one: no helper is started for them.
    if (picture_size && first_screen_reduction(picture_size->width, picture_size->height) == 1)
        return error{"No first screen for '" + path + "': no smaller picture pays for this image"};
    if (!file.is_open())
        return error{"No first screen for '" + path + "': " + head.message()};
    result<Picture> picture = run_first_screen(own_program_path(helper::first_screen_program), {file.fd(), path});
    if (!picture)
        return error{"No first screen for '" + path + "': " + picture.message()};
    return picture;
}

}  // namespace brevora::core
