#pragma once
// What brevora-archive answers (protocol.hpp's "list" mode), for both ends. The answer is one of two types:
//
// listing_type: an archive's entries, one line each, fields separated by tabs, every field escaped (escape_field),
// so that a line holds no tab, newline or other control byte whatever a name holds:
//     format\t<the archive's format, as the reading library names it>
//     comment\t<the archive's own comment>
//     entry\t<kind>\t<size or ->\t<packed size or ->\t<modified or ->\t<flags>\t<path>
//     counted\t<entries so far>\t<their bytes>          (now and then, while the rest are counted)
//     damaged\t<why the listing stopped early>
//     end\t<entries>\t<their bytes>\t<complete|partial>
// kind is one of entry_kinds; sizes are in bytes (the packed size where the format keeps one per entry), modified in
// seconds since 1970; flags hold "e" for an encrypted
// entry, else "-". At most listed_entries_limit entry lines come first, written out as soon as they are known; the
// rest are only counted, for at most counting_time ("partial" when that ran out). A helper that is ended before
// its end line leaves what it wrote so far, which the viewer shows as far as it goes.
//
// content_type: a single compressed file (no archive inside): its first text_limit_bytes + 1 bytes, decompressed.

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core::helper {

inline constexpr std::string_view listing_type = "application/x-brevora-listing";
inline constexpr std::string_view content_type = "application/octet-stream";

inline constexpr std::size_t listed_entries_limit = 5000;
inline constexpr std::chrono::milliseconds counting_time{3000};
// Bytes of one entry's path that are sent; a longer path is cut there.
inline constexpr std::size_t path_limit_bytes = 4096;

inline constexpr std::array<std::string_view, 4> entry_kinds = {"file", "folder", "link", "other"};

// bytes with "\", tab, newline and every other byte below 0x20 or equal to 0x7F written as "\xHH".
[[nodiscard]] inline std::string escape_field(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// The bytes that escape_field wrote as field. A "\" that does not start a well-formed "\xHH" stays as it is.
[[nodiscard]] inline std::string unescape_field(std::string_view field) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' && hex(field[i + 2]) >= 0 &&
            hex(field[i + 3]) >= 0) {
            out += static_cast<char>(hex(field[i + 2]) * 16 + hex(field[i + 3]));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace brevora::core::helper
