/*
 * Picks the reader for a document and pulls single pictures out of it. read_document checks the
 * first bytes for a zip package before it looks at the MIME type, so that a file in another
 * container gets a reason of its own, and then hands the descriptor to one reader per format.
 * read_picture streams one part, holds it to a size limit and tells its type from its bytes, not
 * from its name.
 */
#include "helpers/document/document.hpp"

#include <unistd.h>

#include <array>
#include <string>

#include "helpers/document/parts.hpp"

namespace brevora::document {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view zip_magic = "PK\x03\x04"sv;
constexpr std::string_view compound_file_magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;
// Where an encrypted OOXML file names its encrypted stream: the name in UTF-16, in the compound file's directory.
constexpr std::string_view encrypted_stream_name = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0"sv;
// Bounds the memory that the search for the stream's name takes to 1 MiB.
constexpr std::size_t directory_search_bytes = 1024 * 1024;

// pread leaves the descriptor's offset alone, so the head can be read again and again from byte 0.
// Short reads are continued and EINTR is retried; at the end of the file or on an error the result
// is just shorter than size, and a comparison with a signature then fails.
std::string read_head(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// Why a file of an office type that is not a zip file cannot be read.
std::string not_a_package_reason(int fd) {
    const std::string head = read_head(fd, compound_file_magic.size());
    if (head != compound_file_magic)
        return "the file is not a zip package, as documents of this type are";
    if (read_head(fd, directory_search_bytes).find(encrypted_stream_name) != std::string::npos)
        return "the document is protected by a password";
    return "the file is an older binary Office document, which is not read";
}

struct picture_type {
    std::string_view mime_type;
    std::string_view magic;
};
constexpr std::array picture_types = {
    picture_type{"image/png", "\x89PNG\r\n\x1A\n"sv},
    picture_type{"image/jpeg", "\xFF\xD8\xFF"sv},
    picture_type{"image/gif", "GIF8"sv},
    picture_type{"image/bmp", "BM"sv},
};

}  // namespace

core::result<std::string> read_document(int fd, std::string_view mime_type, std::size_t sheet) {
    if (read_head(fd, zip_magic.size()) != zip_magic)
        return core::error{not_a_package_reason(fd)};
    if (mime_type == "application/vnd.openxmlformats-officedocument.wordprocessingml.document")
        return read_word_text(fd);
    if (mime_type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
        return read_word_sheet(fd, sheet);
    if (mime_type == "application/vnd.openxmlformats-officedocument.presentationml.presentation")
        return read_word_slides(fd);
    if (mime_type == "application/vnd.oasis.opendocument.text")
        return read_open_text(fd);
    if (mime_type == "application/vnd.oasis.opendocument.spreadsheet")
        return read_open_sheet(fd, sheet);
    if (mime_type == "application/vnd.oasis.opendocument.presentation")
        return read_open_slides(fd);
    return core::error{"documents of the type " + std::string(mime_type) + " are not read"};
}

core::result<std::string> read_picture(int fd, std::string_view part) {
    if (part.empty())
        return core::error{"no picture named"};
    auto stream = part_stream::open(fd, part);
    if (!stream)
        return core::error{stream.message()};
    std::string bytes;
    for (std::string_view block = stream->next(); !block.empty(); block = stream->next()) {
        // Tested before the block is added, so bytes never holds more than the limit. The shift by
        // 20 turns 33,554,432 bytes into the 32 of the message.
        if (bytes.size() + block.size() > picture_limit_bytes)
            return core::error{"the picture expands to more than " + std::to_string(picture_limit_bytes >> 20) +
                               " MiB"};
        bytes += block;
    }
    // The loop also ends when the stream fails, so this check is what keeps half a picture from
    // being sent on.
    if (!stream->failure().empty())
        return core::error{stream->failure()};
    std::string_view riff(bytes);
    // A RIFF file has a four-byte size between these two marks, so WebP cannot be matched as a
    // plain prefix in picture_types.
    if (riff.size() >= 12 && riff.substr(0, 4) == "RIFF" && riff.substr(8, 4) == "WEBP")
        return "image/webp\n" + bytes;
    for (const picture_type& type : picture_types) {
        if (riff.starts_with(type.magic))
            return std::string(type.mime_type) + "\n" + bytes;
    }
    return core::error{"the picture is of a type that is not shown"};
}

}  // namespace brevora::document
