#include "core/preview_builder.hpp"

#include <memory>
#include <span>
#include <string>

#include "core/base64.hpp"
#include "core/file_reader.hpp"
#include "core/image_decoder.hpp"
#include "core/path_text.hpp"
#include "core/text_case.hpp"
#include "core/utf8_decode.hpp"

namespace brevora::core {
namespace {

// Bytes of an image read and encoded at a time: a multiple of three, so that the blocks' encodings join
// without padding between them.
constexpr std::size_t image_block_bytes = 3 * 64 * 1024;

std::string image_limit_text() {
    return "the " + std::to_string(image_limit_bytes) + "-byte (" + std::to_string(image_limit_bytes >> 20) +
           " MiB) limit for images";
}

// The record of an image that the helper decodes: the picture it sends, under the type it sends, or, when nothing
// can decode the file, an unsupported record whose content says why ("Error: …", shown on the file's card as
// start-up's own records are).
// A file that cannot be read at all fails as any image does.
result<FilePreview> decoded_preview(FilePreview preview, const std::string& path, ImageRoute route) {
    if (auto readable = read_prefix(path, 1); !readable) return error{"Cannot read image: " + readable.message()};
    result<DecodedImage> decoded = run_decoder(installed_decoder_path(), route, path);
    if (!decoded) {
        preview.file_type = file_type_word(PreviewKind::Unsupported);
        preview.content = "Error: Cannot decode image: " + decoded.message();
        return preview;
    }
    preview.content.reserve(base64_size(decoded->bytes.size()));
    append_base64(preview.content, decoded->bytes);
    preview.mime_type = std::move(decoded->mime_type);
    return preview;
}

}  // namespace

result<FilePreview> build_preview(const std::string& path, PreviewKind kind, std::string_view mime_type) {
    FilePreview preview;
    preview.file_name = display_file_name(path);

    auto metadata = stat_following_links(path);
    if (!metadata) return error{"Cannot read file metadata: " + metadata.message()};
    // st_size is never negative for the entries stat reports on; a negative value would be a kernel fault.
    preview.file_size = static_cast<std::uint64_t>(metadata->st_size);
    preview.file_type = file_type_word(kind);
    preview.mime_type = mime_type;

    switch (kind) {
    case PreviewKind::Unsupported:
        return preview;

    case PreviewKind::Image: {
        // Only regular files go to the decoder helper; anything else is read as it is, without blocking.
        const ImageRoute route = route_for_file(path, mime_type, preview.file_size);
        if (route != ImageRoute::Direct && S_ISREG(metadata->st_mode)) {
            return decoded_preview(std::move(preview), path, route);
        }
        // Images are encoded whole and travel to the page in one answer: bound them before reading anything.
        if (preview.file_size > image_limit_bytes) {
            return error{"Cannot read image: the file is " + std::to_string(preview.file_size) +
                         " bytes, more than " + image_limit_text()};
        }
        // One byte past the limit tells a file that grew after the metadata was read (or a device that never
        // ends) from one that fits. The file is encoded as it is read, a block at a time, so that the whole
        // file is never held in memory beside its encoding.
        std::string encoded;
        encoded.reserve(base64_size(static_cast<std::size_t>(preview.file_size)));
        auto block = std::make_unique_for_overwrite<char[]>(image_block_bytes);
        auto read = read_in_blocks(path, image_limit_bytes + 1, std::span(block.get(), image_block_bytes),
                                   [&encoded](std::string_view bytes) { append_base64(encoded, bytes); });
        if (!read) return error{"Cannot read image: " + read.message()};
        if (read.value() > image_limit_bytes) {
            return error{"Cannot read image: the file is larger than " + image_limit_text()};
        }
        preview.content = std::move(encoded);
        return preview;
    }

    case PreviewKind::Markdown:
    case PreviewKind::Code:
    case PreviewKind::Text: {
        // One byte past the limit says whether the file holds more than a record shows.
        auto bytes = read_prefix(path, text_limit_bytes + 1);
        if (!bytes) return error{"Cannot read file: " + bytes.message()};
        std::string& shown = bytes.value();
        preview.truncated = shown.size() > text_limit_bytes;
        if (preview.truncated) shown.resize(text_limit_bytes);
        // Well-formed text becomes the content as it was read, without a copy.
        preview.content = decode_utf8_lossy_owned(std::move(shown));
        preview.language = language_for_extension(path);
        return preview;
    }
    }
    return preview;
}

result<FilePreview> preview_file(const std::string& path) {
    const FileClassification classification = classify_file(path);
    return build_preview(path, classification.kind, classification.mime_type);
}

}  // namespace brevora::core
