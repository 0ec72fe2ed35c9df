#pragma once
// How the viewer and its helper programs talk. Both ends include this header: the core, which starts a helper on
// one file and reads its answer, and the helpers (src/decoder, src/helpers), which link nothing of the core. A helper
// is a short-lived program that reads one file whose contents the viewer must not parse in its own process.
//
// The viewer starts a helper as
//     PROGRAM MODE FORMAT [ARGUMENT...] [first-screen]
// MODE says what to make of the file (mode_word); FORMAT is the file's MIME type as the viewer classified it, so a
// helper never looks at a file name; ARGUMENTs, for the modes that take them, say which part of the file to read
// (the sheet of a workbook, a document's picture, pdf_request, a font's face and size). The file is open on the
// helper's standard input (input_descriptor), already checked to be a regular file; a library that wants a name opens
// input_path, the same file, from its start. The helper answers on its standard output, with exit status 0:
//     [first-screen MIME LENGTH\n<LENGTH bytes>]  MIME\n<the rest of the output>
// the optional part only when asked for with first-screen (a picture small enough for the page to show it first),
// then the answer proper under its MIME type. On failure it writes one line of reason, in English and without the
// file's name, to its standard error and exits with status 1. The viewer sets the resource limits (Limits) before
// the helper runs, and no other descriptor of the viewer reaches it.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/picture.hpp"

namespace brevora::core::helper {

// The helper programs' file names. They are installed together, in the folder that own_program_path finds.
inline constexpr std::string_view decoder_program = "brevora-decode";
inline constexpr std::string_view first_screen_program = "brevora-first-screen";
inline constexpr std::string_view archive_program = "brevora-archive";
inline constexpr std::string_view document_program = "brevora-document";
inline constexpr std::string_view pdf_program = "brevora-pdf";
inline constexpr std::string_view audio_program = "brevora-audio";
inline constexpr std::string_view font_program = "brevora-font";

// What a helper is asked to make of its file.
enum class Mode {
    Raster,           // brevora-decode: any picture its image library reads, as JPEG or PNG
    CameraRaw,        // brevora-decode: a camera RAW file, as JPEG
    Svg,              // brevora-decode: an SVG document checked and written out again as plain SVG
    FirstScreen,      // brevora-first-screen: a JPEG read at a fraction of its size
    List,             // brevora-archive: an archive's entries (listing_protocol.hpp), or a compressed file's text
    Document,         // brevora-document: an office document's text, slides or sheet (ARGUMENT: the sheet, from 0)
    DocumentPicture,  // brevora-document: the picture stored as the part that ARGUMENT names
    PdfDocument,      // brevora-pdf: the document's pages and their sizes (pdf_layout_type), with its first page
                      // (as a first screen) when asked for one
    PdfPage,          // brevora-pdf: one page as a PNG picture
    PdfText,          // brevora-pdf: one page's words and where they stand (pdf_layout_type)
    AudioTags,        // brevora-audio: a song's tags and cover, as fields
    FontFaces,        // brevora-font: each face's names and coverage, as fields
    FontSample,       // brevora-font FACE WIDTH SCALE: the face's sample lines, as PNG
    FontGlyphs,       // brevora-font FACE FIRST WIDTH SCALE: a tile of the face's glyphs from FIRST on, as PNG
};

namespace detail {
struct mode_row {
    Mode mode;
    std::string_view word;
};
inline constexpr std::array mode_rows = {
    mode_row{Mode::Raster, "raster"},
    mode_row{Mode::CameraRaw, "camera-raw"},
    mode_row{Mode::Svg, "svg"},
    mode_row{Mode::FirstScreen, "first-screen"},
    mode_row{Mode::List, "list"},
    mode_row{Mode::Document, "document"},
    mode_row{Mode::DocumentPicture, "picture"},
    mode_row{Mode::PdfDocument, "pdf-document"},
    mode_row{Mode::PdfPage, "pdf-page"},
    mode_row{Mode::PdfText, "pdf-text"},
    mode_row{Mode::AudioTags, "audio-tags"},
    mode_row{Mode::FontFaces, "font-faces"},
    mode_row{Mode::FontSample, "font-sample"},
    mode_row{Mode::FontGlyphs, "font-glyphs"},
};
}  // namespace detail

// The word that names mode on the helper's command line.
[[nodiscard]] constexpr std::string_view mode_word(Mode mode) noexcept {
    for (const auto& row : detail::mode_rows) {
        if (row.mode == mode)
            return row.word;
    }
    return {};
}

// The mode that word names on a helper's command line; nothing for any other word.
[[nodiscard]] constexpr std::optional<Mode> mode_named(std::string_view word) noexcept {
    for (const auto& row : detail::mode_rows) {
        if (row.word == word)
            return row.mode;
    }
    return std::nullopt;
}

// The type of brevora-document's answer in Mode::Document: a line of JSON that says what follows, then the text
// or the cells (src/helpers/document/document.hpp).
inline constexpr std::string_view document_answer_type = "application/x-brevora-document";

// The types a document picture may have: those the web view draws, as the helper tells them by their first bytes.
[[nodiscard]] constexpr bool is_document_picture_type(std::string_view mime_type) noexcept {
    return mime_type == "image/png" || mime_type == "image/jpeg" || mime_type == "image/gif" ||
           mime_type == "image/webp" || mime_type == "image/bmp";
}

// The last argument that asks a helper for a first screen ahead of its answer.
inline constexpr std::string_view first_screen_flag = "first-screen";

// The descriptor on which a helper finds its file, and the name under which its libraries open that file anew:
// the same file whatever happened to its path since the viewer opened it, read from its start.
inline constexpr int input_descriptor = STDIN_FILENO;
inline constexpr const char* input_path = "/proc/self/fd/0";

// Longest side, in pixels, of a picture the page gets: a helper shrinks larger ones, and the viewer sends a
// picture that declares a larger side to a helper instead of to the web view.
inline constexpr std::uint32_t max_picture_side = 8192;
// Most pixels of a picture the page gets (8192 x 4096), by the same rule: the web process holds about two decoded
// copies of the picture it shows, and at this size stays well under 400 MB.
inline constexpr std::uint64_t max_picture_pixels = std::uint64_t{max_picture_side} * max_picture_side / 2;

// Whether a picture of width x height goes to the page as it is, within both limits above.
[[nodiscard]] constexpr bool picture_fits(std::uint64_t width, std::uint64_t height) noexcept {
    return width <= max_picture_side && height <= max_picture_side && width * height <= max_picture_pixels;
}

// The longest side a picture of width x height keeps once shrunk, its shape kept, within both limits.
[[nodiscard]] inline std::uint32_t fitted_longest_side(std::uint32_t width, std::uint32_t height) noexcept {
    const std::uint32_t longest = std::max(width, height);
    if (picture_fits(width, height))
        return longest;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    const double scale = std::min(static_cast<double>(max_picture_side) / longest,
                                  std::sqrt(static_cast<double>(max_picture_pixels) / pixels));
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(longest * scale)));
}

// What brevora-pdf is asked for: a page (counted from 1) and the width in pixels to render it at. pdf-document takes
// the width of its first page, pdf-text the page.
struct PdfRequest {
    std::uint32_t page = 1;
    std::uint32_t width = 0;
};
// The answer type of pdf-document and pdf-text: one JSON object.
inline constexpr std::string_view pdf_layout_type = "application/json";
// A document lists the sizes of at most this many pages: the page lays out a place for each one.
inline constexpr std::uint32_t pdf_listed_pages = 5000;
// A rendered page holds at most this many pixels: a tall page at the window's width comes narrower.
inline constexpr std::uint64_t pdf_page_pixels = 24ULL * 1024 * 1024;

// REQUEST for request: "page=N,width=W".
[[nodiscard]] inline std::string pdf_request_word(const PdfRequest& request) {
    return "page=" + std::to_string(request.page) + ",width=" + std::to_string(request.width);
}

// The request that word names, or nothing for a word that pdf_request_word does not write (a page of 0, a width
// above max_picture_side).
[[nodiscard]] constexpr std::optional<PdfRequest> pdf_request(std::string_view word) noexcept {
    PdfRequest request;
    for (const auto& [key, target] : {std::pair{std::string_view("page="), &request.page},
                                      std::pair{std::string_view(",width="), &request.width}}) {
        if (!word.starts_with(key))
            return std::nullopt;
        word.remove_prefix(key.size());
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (digits < word.size() && digits < 10 && word[digits] >= '0' && word[digits] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(word[digits] - '0');
            ++digits;
        }
        if (digits == 0 || value > 0xFFFFFFFFULL)
            return std::nullopt;
        *target = static_cast<std::uint32_t>(value);
        word.remove_prefix(digits);
    }
    if (!word.empty() || request.page == 0 || request.width > max_picture_side)
        return std::nullopt;
    return request;
}

// What a helper may use. Exceeding the time, the processor time or the output size ends it with a message.
struct Limits {
    std::chrono::milliseconds wall_time{5000};
    unsigned cpu_seconds = 10;
    std::uint64_t address_space_bytes = 2ULL * 1024 * 1024 * 1024;
    std::uint64_t output_bytes = 192ULL * 1024 * 1024;
    // The helper's own writable memory (RLIMIT_DATA), which its libraries' code does not count against; 0 leaves
    // only the address space's limit.
    std::uint64_t data_bytes = 0;
};

// The line that starts an answer of type mime_type.
[[nodiscard]] inline std::string answer_line(std::string_view mime_type) {
    std::string line(mime_type);
    line += '\n';
    return line;
}

inline constexpr std::string_view first_screen_tag = "first-screen ";

// The line that precedes a first screen of type mime_type, length bytes long.
[[nodiscard]] inline std::string first_screen_line(std::string_view mime_type, std::size_t length) {
    std::string line(first_screen_tag);
    line.append(mime_type).append(" ").append(std::to_string(length)).append("\n");
    return line;
}

// The types an answer in mode may have: what the page draws from a helper, and what the route that chose the mode
// leads to. Only the SVG check answers SVG, which the web view parses as a document of its own; a picture decoder
// that answers it is not believed.
[[nodiscard]] constexpr bool is_answer_type_for(Mode mode, std::string_view mime_type) noexcept {
    switch (mode) {
    case Mode::Svg:
        return mime_type == "image/svg+xml";
    case Mode::FirstScreen:
        return mime_type == "image/jpeg";
    case Mode::Raster:
    case Mode::CameraRaw:
        break;
    case Mode::DocumentPicture:
        return is_document_picture_type(mime_type);
    case Mode::PdfPage:
        break;
    case Mode::FontSample:
    case Mode::FontGlyphs:
        return mime_type == "image/png";
    case Mode::AudioTags:
    case Mode::FontFaces:
        // Their answers are fields (fields_type), a song's cover among them.
        return false;
    case Mode::PdfDocument:
    case Mode::PdfText:
        // Their answers are layouts and words (pdf_layout_type); the first page comes as a first screen.
        return false;
    case Mode::List:
    case Mode::Document:
        // Their answers are listings (listing_protocol.hpp) and documents, never pictures.
        return false;
    }
    return mime_type == "image/jpeg" || mime_type == "image/png";
}
[[nodiscard]] constexpr bool is_first_screen_type(std::string_view mime_type) noexcept {
    return mime_type == "image/jpeg" || mime_type == "image/png";
}

// How far a helper's output (all of it so far) has come with the first screen it may send ahead of its answer.
enum class FirstScreenState {
    Arriving,  // not all of it yet, or too little output to tell
    Absent,    // the output starts with the answer itself (or with a header that is not a first screen's)
    Whole,     // the first screen is complete: picture, and the bytes before the answer that it takes up
};
struct FirstScreenPart {
    FirstScreenState state = FirstScreenState::Arriving;
    Picture picture;
    std::size_t length = 0;
};

// Reads the first screen at the start of a helper's output out: its line (first_screen_line), then its bytes.
[[nodiscard]] inline FirstScreenPart first_screen_part(std::string_view out) {
    // Longer than any line a first screen has: the tag, "image/jpeg" and a length of up to 20 digits.
    constexpr std::size_t header_limit = 64;
    const FirstScreenPart absent{FirstScreenState::Absent, {}, 0};
    if (out.size() < first_screen_tag.size())
        return first_screen_tag.starts_with(out) ? FirstScreenPart{} : absent;
    if (!out.starts_with(first_screen_tag))
        return absent;
    const auto line_end = out.find('\n');
    if (line_end == std::string_view::npos)
        return out.size() > header_limit ? absent : FirstScreenPart{};
    const std::string_view header = out.substr(first_screen_tag.size(), line_end - first_screen_tag.size());
    const auto space = header.find(' ');
    const std::string_view mime_type = header.substr(0, space);
    if (space == std::string_view::npos || !is_first_screen_type(mime_type))
        return absent;
    const std::string_view digits = header.substr(space + 1);
    std::size_t length = 0;
    if (digits.empty() || digits.size() > 12)
        return absent;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return absent;
        length = length * 10 + static_cast<std::size_t>(digit - '0');
    }
    const std::size_t picture_start = line_end + 1;
    if (out.size() - picture_start < length)
        return FirstScreenPart{};
    return FirstScreenPart{FirstScreenState::Whole,
                           Picture{std::string(mime_type), std::string(out.substr(picture_start, length))},
                           picture_start + length};
}

// The picture of a helper's whole answer out (after any first screen) in mode: its line, then its bytes, taken from
// out. Nothing when the answer has no line or a type that is_answer_type_for refuses.
[[nodiscard]] inline std::optional<Picture> picture_answer(Mode mode, std::string out) {
    const auto line_end = out.find('\n');
    if (line_end == std::string::npos)
        return std::nullopt;
    std::string mime_type = out.substr(0, line_end);
    if (!is_answer_type_for(mode, mime_type))
        return std::nullopt;
    out.erase(0, line_end + 1);
    return Picture{std::move(mime_type), std::move(out)};
}

// An answer of named fields, under fields_type: one line "name\tvalue\n" for each field (field_line), then, when
// the answer carries a picture, an empty line and the picture's bytes; the field "picture" gives its type. Names
// may repeat (a font's faces each start with the field "face").
inline constexpr std::string_view fields_type = "text/x-fields";

// The line of one field. A tab or line break in value (text from the file) becomes a space.
[[nodiscard]] inline std::string field_line(std::string_view name, std::string_view value) {
    std::string line(name);
    line += '\t';
    for (const char c : value)
        line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

struct Fields {
    std::vector<std::pair<std::string, std::string>> rows;
    std::optional<Picture> picture;
};

// The fields of a helper's whole answer out; nothing when it is not a fields answer, or when it names a picture of a
// type that is not is_first_screen_type or sends no bytes for it.
[[nodiscard]] inline std::optional<Fields> fields_answer(std::string_view out) {
    if (!out.starts_with(fields_type) || out.size() <= fields_type.size() || out[fields_type.size()] != '\n')
        return std::nullopt;
    out.remove_prefix(fields_type.size() + 1);
    Fields fields;
    std::optional<std::string> picture_type;
    while (!out.empty()) {
        const auto line_end = out.find('\n');
        const std::string_view line = out.substr(0, line_end);
        out = line_end == std::string_view::npos ? std::string_view{} : out.substr(line_end + 1);
        if (line.empty()) {
            if (!picture_type || !is_first_screen_type(*picture_type) || out.empty())
                return std::nullopt;
            fields.picture = Picture{*picture_type, std::string(out)};
            return fields;
        }
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        if (line.substr(0, tab) == "picture")
            picture_type = std::string(line.substr(tab + 1));
        else
            fields.rows.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
    if (picture_type)
        return std::nullopt;
    return fields;
}

}  // namespace brevora::core::helper
