#pragma once
// The office formats that brevora-document reads, each from its own XML, into what the page shows: for text and
// slides one line {"form":"text"|"slides",...} and then Markdown; for sheets one line {"form":"sheet",...} and then
// the sheet's cells as core/table/table_text.hpp joins them. Nothing a document names outside itself is followed:
// its pictures are named by their part, which the viewer asks for on its own (read_picture).

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace brevora::document {

// A sheet's cells that the helper reads at most, and its rows: the first screens of any sheet.
inline constexpr std::size_t sheet_cell_limit = 200'000;
inline constexpr std::size_t sheet_row_limit = 5'000;
// Bytes of one picture that read_picture passes on at most.
inline constexpr std::size_t picture_limit_bytes = std::size_t{32} * 1024 * 1024;

// The address under which the page asks for a picture of the document: this, then the part's name.
inline constexpr std::string_view picture_address_prefix = "#part:";

// Reads the document on fd (a MIME type the viewer gave) into the answer described above; for a sheet, its sheet
// numbered sheet (from 0).
[[nodiscard]] core::result<std::string> read_document(int fd, std::string_view mime_type, std::size_t sheet);

// The picture stored as part of the document on fd: its MIME type line and its bytes, for a type the web view
// draws (PNG, JPEG, GIF, WebP, BMP) as its first bytes tell.
[[nodiscard]] core::result<std::string> read_picture(int fd, std::string_view part);

// The readers of each format, for read_document.
[[nodiscard]] core::result<std::string> read_word_text(int fd);
[[nodiscard]] core::result<std::string> read_open_text(int fd);
[[nodiscard]] core::result<std::string> read_word_sheet(int fd, std::size_t sheet);
[[nodiscard]] core::result<std::string> read_open_sheet(int fd, std::size_t sheet);
[[nodiscard]] core::result<std::string> read_word_slides(int fd);
[[nodiscard]] core::result<std::string> read_open_slides(int fd);

// The relationships of an OOXML part ("word/document.xml" reads "word/_rels/document.xml.rels"): id to the target
// part's full name, for targets inside the document.
struct relationship {
    std::string id;
    std::string target;
};

}  // namespace brevora::document
