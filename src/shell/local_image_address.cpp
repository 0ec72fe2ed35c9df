#include "shell/local_image_address.hpp"

#include "core/preview/local_image.hpp"

namespace brevora::shell {

std::optional<std::string> local_image_reference(std::string_view uri) {
    if (!uri.starts_with(local_image_prefix)) {
        return std::nullopt;
    }
    uri.remove_prefix(local_image_prefix.size());
    // The page escapes "?" and "#", so either one here was added after the page built the address.
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (uri.empty()) {
        return std::nullopt;
    }
    return core::decode_percent_escapes(uri);
}

std::optional<std::string> document_picture_part(std::string_view uri) {
    if (!uri.starts_with(document_picture_prefix))
        return std::nullopt;
    uri.remove_prefix(document_picture_prefix.size());
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (uri.empty())
        return std::nullopt;
    return core::decode_percent_escapes(uri);
}

}  // namespace brevora::shell
