#include "core/preview/preview_builder.hpp"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/opened_file.hpp"
#include "core/own_programs.hpp"
#include "core/preview/archive_preview.hpp"
#include "core/preview/folder_listing.hpp"
#include "core/preview/image_decoder.hpp"
#include "core/preview/media_preview.hpp"
#include "core/preview/office_document.hpp"
#include "core/preview/pdf_reader.hpp"
#include "core/table/delimited.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

// Bytes of an image read and encoded at a time: a multiple of three, so that the blocks' encodings join
// without padding between them.
constexpr std::size_t image_block_bytes = std::size_t{3} * 64 * 1024;

std::string image_limit_text() {
    return "the " + std::to_string(image_limit_bytes) + "-byte (" + std::to_string(image_limit_bytes >> 20) +
           " MiB) limit for images";
}

// The record's fields that come before anything is read: the name, the metadata and the classification.
// regular_file, when given, says whether the file is a regular one.
result<FilePreview> record_without_content(const OpenedFile& file, const PathName& name, PreviewKind kind,
                                           std::string_view mime_type, bool* regular_file = nullptr) {
    FilePreview preview;
    preview.file_name = display_file_name(name);
    const result<struct stat>& metadata = file.metadata();
    if (!metadata)
        return error{"Cannot read file metadata: " + metadata.message()};
    if (regular_file != nullptr)
        *regular_file = S_ISREG(metadata->st_mode);
    // st_size is never negative for the entries stat reports on; a negative value would be a kernel fault.
    preview.file_size = static_cast<std::uint64_t>(metadata->st_size);
    preview.file_type = file_type_word(kind);
    preview.mime_type = mime_type;
    return preview;
}

struct read_done {};

// MADV_COLLAPSE (Linux 6.1), which the C library's headers of Debian 12 do not name yet; older kernels refuse it.
constexpr int collapse_advice = 25;

// Reserves room for an answer of size bytes in text, backed by huge pages where the kernel can: an image's answer
// is megabytes written once, and faulting it in 2 MiB at a time instead of 4 KiB takes most of the page faults
// (and most of the time) off building it. A refusal changes nothing.
void reserve_answer(std::string& text, std::size_t size) {
    constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;
    constexpr std::uintptr_t page = 4096;
    if (size < huge_page) {
        text.reserve(size);
        return;
    }
    // Whole huge pages, less the allocator's header and the terminating NUL: a mapping of whole huge pages is
    // placed on a huge-page boundary, so that all of it can be backed by them.
    constexpr std::size_t allocator_overhead = 64;
    text.reserve((size + allocator_overhead + huge_page - 1) / huge_page * huge_page - allocator_overhead);
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data()) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity() + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // The allocator has already written its header into the first page, before the advice, so the kernel backs
    // the rest of that first huge page with small pages; collapsing it now makes it one huge page as well.
    const std::uintptr_t first_huge_page = begin & ~std::uintptr_t{huge_page - 1};
    ::madvise(reinterpret_cast<void*>(first_huge_page), huge_page, collapse_advice);
}

// Appends the Base64 encoding of the image file, whose metadata gave file_size, to out. The file is encoded as it
// is read, a block at a time, so that it is never held in memory beside its encoding.
result<read_done> append_image_base64(std::string& out, OpenedFile& file, std::uint64_t file_size) {
    // Images are encoded whole and travel to the page in one answer: bound them before reading anything.
    if (file_size > image_limit_bytes) {
        return error{"Cannot read image: the file is " + std::to_string(file_size) + " bytes, more than " +
                     image_limit_text()};
    }
    // One byte past the limit tells a file that grew after the metadata was read (or a device that never ends)
    // from one that fits.
    auto block = std::make_unique_for_overwrite<char[]>(image_block_bytes);
    auto read = file.read_in_blocks(image_limit_bytes + 1, std::span(block.get(), image_block_bytes),
                                    [&out](std::string_view bytes) { append_base64(out, bytes); });
    if (!read)
        return error{"Cannot read image: " + read.message()};
    if (read.value() > image_limit_bytes) {
        return error{"Cannot read image: the file is larger than " + image_limit_text()};
    }
    return read_done{};
}

// An image record whose picture the helper made, before its content is written: the fields under the type the
// helper sends, and the picture itself.
struct decoded_image {
    FilePreview fields;
    std::string picture;
};

// The picture size a PNG declares in its first bytes, which stay held for the helper.
std::optional<PictureSize> declared_png_size(OpenedFile& file, const FilePreview& preview) {
    if (preview.mime_type != "image/png")
        return std::nullopt;
    const result<std::string_view> head = file.prefix(picture_header_bytes);
    return head ? picture_dimensions(head.value()) : std::nullopt;
}

// The record of an image that the helper decodes: the picture it sends, to be encoded as the content; or, when
// nothing can decode the file, an unsupported record whose content says why ("Error: …", shown on the file's card
// as start-up's own records are) and no picture. A file that cannot be read at all fails as any image does.
result<decoded_image> decode_image(FilePreview preview, OpenedFile& file, ImageRoute route,
                                   const FirstScreenSink& first_screen = {}) {
    if (auto readable = file.prefix(1); !readable)
        return error{"Cannot read image: " + readable.message()};
    if (const auto size = declared_png_size(file, preview); size && png_too_small_for(*size, preview.file_size)) {
        preview.file_type = file_type_word(PreviewKind::Unsupported);
        preview.content = "Error: Cannot decode image: the file is too small for the " + std::to_string(size->width) +
                          " x " + std::to_string(size->height) + " picture it declares";
        return decoded_image{std::move(preview), {}};
    }
    result<Picture> decoded = run_decoder(own_program_path(helper::decoder_program), route, preview.mime_type,
                                          {file.fd(), file.path()}, helper::Limits{}, first_screen);
    if (!decoded) {
        preview.file_type = file_type_word(PreviewKind::Unsupported);
        preview.content = "Error: Cannot decode image: " + decoded.message();
        return decoded_image{std::move(preview), {}};
    }
    preview.mime_type = std::move(decoded->mime_type);
    return decoded_image{std::move(preview), std::move(decoded->bytes)};
}

result<FilePreview> decoded_preview(FilePreview preview, OpenedFile& file, ImageRoute route) {
    result<decoded_image> decoded = decode_image(std::move(preview), file, route);
    if (!decoded)
        return error{std::move(decoded).take_message()};
    FilePreview& fields = decoded->fields;
    if (!decoded->picture.empty()) {
        fields.content.reserve(base64_size(decoded->picture.size()));
        append_base64(fields.content, decoded->picture);
    }
    return std::move(fields);
}

// The JSON answer of an image record whose content is the Base64 encoding of at most content_bytes bytes, which
// write_content appends to the answer: written straight into one buffer of the right size, with no copy of the
// content on the way.
template <class Write>
result<std::string> image_answer(const FilePreview& fields, std::size_t content_bytes, Write write_content) {
    const json_frame frame = json_around_content(fields);
    std::string answer;
    reserve_answer(answer, frame.head.size() + base64_size(content_bytes) + frame.tail.size());
    answer += frame.head;
    if (result<read_done> written = write_content(answer); !written)
        return error{written.message()};
    answer += frame.tail;
    return answer;
}

// The route an image takes: only regular files go to the decoder helper; anything else is read as it is, without
// blocking. A PNG or JPEG goes by the picture size its first bytes declare, which stay held for reading it whole.
ImageRoute image_route(OpenedFile& file, const FilePreview& fields, bool regular_file) {
    if (!regular_file)
        return ImageRoute::Direct;
    const result<std::string_view> head = file.prefix(picture_header_bytes);
    return route_for_picture(fields.mime_type, fields.file_size,
                             head ? picture_dimensions(head.value()) : std::nullopt);
}

// A PDF record: its content is the document's layout, with first_page (when not empty) as the address of its first
// page, drawn pdf_first_page_width pixels wide. A document that cannot be read becomes an unsupported record whose
// content says why, as an image's does.
result<FilePreview> pdf_preview(FilePreview preview, OpenedFile& file, bool regular_file,
                                const std::function<std::string(Picture)>& keep_first_page = {}) {
    if (auto readable = file.prefix(1); !readable)
        return error{"Cannot read file: " + readable.message()};
    std::string first_page;
    PdfFirstPageSink sink;
    if (keep_first_page)
        sink = [&](Picture page) { first_page = keep_first_page(std::move(page)); };
    result<std::string> layout = regular_file ? read_pdf_layout(file, sink) : error{"not a regular file"};
    if (!layout) {
        preview.file_type = file_type_word(PreviewKind::Unsupported);
        preview.content = "Error: Cannot open PDF: " + layout.message();
        return preview;
    }
    preview.content = std::move(layout).value();
    // The layout is one JSON object; the first page's address joins it as two more members.
    if (!first_page.empty() && preview.content.ends_with('}')) {
        preview.content.pop_back();
        preview.content +=
            ",\"first_page\":\"" + first_page + "\",\"first_page_width\":" + std::to_string(pdf_first_page_width) + "}";
    }
    return preview;
}

// Fills the content, truncated and language of a text record.
result<read_done> read_text(FilePreview& preview, OpenedFile& file, const PathName& name) {
    // One byte past the limit says whether the file holds more than a record shows.
    auto bytes = file.take_prefix(text_limit_bytes + 1);
    if (!bytes)
        return error{"Cannot read file: " + bytes.message()};
    std::string& shown = bytes.value();
    preview.truncated = shown.size() > text_limit_bytes;
    if (preview.truncated)
        shown.resize(text_limit_bytes);
    // Well-formed text becomes the content as it was read, without a copy.
    preview.content = decode_utf8_lossy_owned(std::move(shown));
    preview.language = language_for_extension(name);
    return read_done{};
}

// Fills the content of a folder's record with its listing, and hands the listing to keep_listing when there is one.
// A folder that cannot be read gives its card, which says why.
FilePreview folder_preview(FilePreview fields, OpenedFile& file, const std::function<void(FolderListing)>& keep) {
    const auto refuse = [&fields](const std::string& reason) {
        fields.file_type = file_type_word(PreviewKind::Unsupported);
        fields.content = "Error: Cannot read folder: " + reason;
        return std::move(fields);
    };
    if (!file.is_open())
        return refuse(file.prefix(1) ? std::string("it cannot be opened") : file.prefix(1).message());
    result<FolderListing> listing = list_folder(file.fd(), file.path());
    if (!listing)
        return refuse(listing.message());
    fields.content = folder_content_json(listing.value());
    if (keep)
        keep(std::move(listing).value());
    return fields;
}

// Fills the content and truncated of a table record: the text as read_text reads it, as rows and cells.
result<read_done> read_table(FilePreview& preview, OpenedFile& file) {
    if (auto read = read_text(preview, file, {}); !read)
        return read;
    const table::DelimitedOptions options{preview.mime_type == tab_separated_mime_type ? '\t' : '\0',
                                          preview.truncated};
    preview.content = table::delimited_table_content(preview.content, options);
    preview.language.clear();
    return read_done{};
}

// Fills the content and truncated of a document record from what the helper makes of the file; a file that the
// helper cannot read becomes a card that says why, as an image that cannot be decoded does.
result<read_done> read_document(FilePreview& preview, OpenedFile& file, bool regular_file) {
    if (auto readable = file.prefix(1); !readable)
        return error{"Cannot read file: " + readable.message()};
    result<std::string> answer = regular_file ? read_office_document({file.fd(), file.path()}, preview.mime_type)
                                              : result<std::string>(error{"not a regular file"});
    if (!answer) {
        preview.file_type = file_type_word(PreviewKind::Unsupported);
        preview.content = "Error: Cannot read document: " + answer.message();
        return read_done{};
    }
    preview.content = std::move(answer).value();
    preview.truncated = preview.content.starts_with("{") &&
                        std::string_view(preview.content).substr(0, preview.content.find('\n')).find("\"cut\":true") !=
                            std::string_view::npos;
    return read_done{};
}

}  // namespace

result<FilePreview> build_preview(OpenedFile& file, const PathName& name, PreviewKind kind,
                                  std::string_view mime_type) {
    bool regular_file = false;
    result<FilePreview> preview = record_without_content(file, name, kind, mime_type, &regular_file);
    if (!preview)
        return preview;
    switch (kind) {
    case PreviewKind::Unsupported:
        return preview;
    case PreviewKind::Pdf:
        return pdf_preview(std::move(preview).value(), file, regular_file);
    case PreviewKind::Folder:
        return folder_preview(std::move(preview).value(), file, {});
    case PreviewKind::Archive:
        return archive_preview(std::move(preview).value(), file);
    case PreviewKind::Image: {
        if (const ImageRoute route = image_route(file, preview.value(), regular_file); route != ImageRoute::Direct) {
            return decoded_preview(std::move(preview).value(), file, route);
        }
        std::string& content = preview->content;
        content.reserve(base64_size(static_cast<std::size_t>(std::min(preview->file_size, image_limit_bytes))));
        if (auto read = append_image_base64(content, file, preview->file_size); !read)
            return error{read.message()};
        return preview;
    }
    case PreviewKind::Markdown:
    case PreviewKind::Code:
    case PreviewKind::Text:
        if (auto read = read_text(preview.value(), file, name); !read)
            return error{read.message()};
        return preview;
    case PreviewKind::Table:
        if (auto read = read_table(preview.value(), file); !read)
            return error{read.message()};
        return preview;
    case PreviewKind::Document:
        if (auto read = read_document(preview.value(), file, regular_file); !read)
            return error{read.message()};
        return preview;
    case PreviewKind::Video:
    case PreviewKind::Audio:
    case PreviewKind::Font:
        fill_media_content(preview.value(), file, kind, {});
        return preview;
    }
    return preview;
}

result<FilePreview> build_preview(const std::string& path, PreviewKind kind, std::string_view mime_type) {
    OpenedFile file = OpenedFile::open(path);
    return build_preview(file, path_name(path), kind, mime_type);
}

result<std::string> build_preview_json(OpenedFile& file, const PathName& name, PreviewKind kind,
                                       std::string_view mime_type, const DecodedDelivery& delivery) {
    if (kind == PreviewKind::Pdf && delivery.keep_picture) {
        bool regular_file = false;
        result<FilePreview> fields = record_without_content(file, name, kind, mime_type, &regular_file);
        if (!fields)
            return error{fields.message()};
        result<FilePreview> built = pdf_preview(std::move(fields).value(), file, regular_file, delivery.keep_picture);
        if (!built)
            return error{std::move(built).take_message()};
        return to_json(built.value());
    }
    if (kind == PreviewKind::Folder) {
        result<FilePreview> fields = record_without_content(file, name, kind, mime_type);
        if (!fields)
            return error{fields.message()};
        return to_json(folder_preview(std::move(fields).value(), file, delivery.keep_listing));
    }
    if (kind == PreviewKind::Audio) {
        // A song's cover travels beside the record, as a decoded picture does.
        result<FilePreview> fields = record_without_content(file, name, kind, mime_type);
        if (!fields)
            return error{fields.message()};
        fill_media_content(fields.value(), file, kind, delivery.keep_picture);
        return to_json(fields.value());
    }
    if (kind != PreviewKind::Image) {
        result<FilePreview> built = build_preview(file, name, kind, mime_type);
        if (!built)
            return error{std::move(built).take_message()};
        return to_json(built.value());
    }

    bool regular_file = false;
    result<FilePreview> fields = record_without_content(file, name, kind, mime_type, &regular_file);
    if (!fields)
        return error{fields.message()};
    if (const ImageRoute route = image_route(file, fields.value(), regular_file); route != ImageRoute::Direct) {
        result<decoded_image> decoded = decode_image(std::move(fields).value(), file, route, delivery.first_screen);
        if (!decoded)
            return error{std::move(decoded).take_message()};
        if (decoded->picture.empty())
            return to_json(decoded->fields);
        if (delivery.keep_picture) {
            decoded->fields.content =
                delivery.keep_picture(Picture{decoded->fields.mime_type, std::move(decoded->picture)});
            return to_json(decoded->fields);
        }
        const std::string& picture = decoded->picture;
        return image_answer(decoded->fields, picture.size(), [&picture](std::string& answer) -> result<read_done> {
            append_base64(answer, picture);
            return read_done{};
        });
    }
    const std::uint64_t file_size = fields->file_size;
    return image_answer(
        fields.value(), static_cast<std::size_t>(std::min(file_size, image_limit_bytes)),
        [&file, file_size](std::string& answer) { return append_image_base64(answer, file, file_size); });
}

result<std::string> preview_file(const std::string& path) {
    OpenedFile file = OpenedFile::open(path);
    const PathName name = path_name(path);
    const FileClassification classification = classify_file(file, name);
    return build_preview_json(file, name, classification.kind, classification.mime_type);
}

}  // namespace brevora::core
