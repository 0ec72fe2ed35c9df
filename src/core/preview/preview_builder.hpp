#pragma once
// Turns a classified path into its preview record.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/opened_file.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/folder_listing.hpp"
#include "core/preview/image_decoder.hpp"
#include "core/result.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {

// Largest image file that is read and encoded; larger ones fail with a message naming both sizes.
inline constexpr std::uint64_t image_limit_bytes = 64ULL * 1024 * 1024;

// Builds the record for path with the kind and MIME type that classify_file gave it. Fails with
// "Cannot read file metadata: …", "Cannot read image: …" or "Cannot read file: …"; never blocks on FIFOs or devices.
[[nodiscard]] result<FilePreview> build_preview(const std::string& path, PreviewKind kind, std::string_view mime_type);
// build_preview for a file already opened (and perhaps classified), whose name is name (path_name of the path as
// the user gave it). Reads only what file does not hold yet, through its descriptor.
[[nodiscard]] result<FilePreview> build_preview(OpenedFile& file, const PathName& name, PreviewKind kind,
                                                std::string_view mime_type);

// What start-up does with an image that the helper decodes, beside its record. An empty member leaves its part as
// build_preview_json does it without one: no first screen, and the picture as Base64 text in the record.
struct DecodedDelivery {
    // Gets the picture's first screen, when it is large enough for one, ahead of the picture.
    FirstScreenSink first_screen;
    // Takes the picture itself and returns the address from which the page gets it: the record's content is that
    // address instead of the picture's Base64 text, which would be megabytes of JSON for the page to take apart.
    std::function<std::string(Picture)> keep_picture;
    // Keeps a folder's entries, so that the page can ask for the metadata of the rows it scrolls to.
    std::function<void(FolderListing)> keep_listing;
};

// build_preview's record for file written as its compact JSON answer (to_json). The answer is allocated once at its
// final size, and an image's Base64 text is encoded straight into it, never held in a record first. Fails as
// build_preview does. An image that the helper decodes goes as delivery says.
[[nodiscard]] result<std::string> build_preview_json(OpenedFile& file, const PathName& name, PreviewKind kind,
                                                     std::string_view mime_type, const DecodedDelivery& delivery = {});

// Opens path once, classifies it and builds its JSON answer (build_preview_json) from that one opened file: the
// answer that load_image_by_index returns.
[[nodiscard]] result<std::string> preview_file(const std::string& path);

}  // namespace brevora::core
