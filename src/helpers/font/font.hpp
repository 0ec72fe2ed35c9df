#pragma once
// The font helper's parts: its faces' names and coverage, the scripts it knows samples for, and the pictures it draws.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::font {

// A script that a sample can be shown in: its name and a line of text in it. A face covers the script when its
// character map has every letter of the line.
struct script_sample {
    std::string_view name;
    std::string_view text;  // UTF-8
};

// The scripts, in the order the samples show them.
[[nodiscard]] const std::vector<script_sample>& script_samples();

// The Unicode code points of UTF-8 text (invalid bytes are skipped).
[[nodiscard]] std::vector<char32_t> code_points(std::string_view text);

// Appends point to out in UTF-8.
void append_utf8(std::string& out, char32_t point);

// The scripts whose sample lines face can show, in script_samples order.
[[nodiscard]] std::vector<const script_sample*> covered_scripts(FT_Face face);

// A line of text for a face that covers none of the scripts (a symbol or icon font): its first mapped characters.
[[nodiscard]] std::string symbol_line(FT_Face face);

using face_ptr = std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)>;

// Faces of a collection that are described or drawn; a header may claim thousands.
inline constexpr long max_faces = 64;

// Face index of the font that font names (the helper's input file, or bytes in memory); index -1 only counts the
// file's faces. Null when FreeType cannot read it.
[[nodiscard]] face_ptr open_face(FT_Library library, const FT_Open_Args& font, long index);

// The font-faces answer for font: a fields answer of "faces" (as many as the file says it holds) and each face's
// fields, for the first max_faces. Nothing when FreeType cannot read the file.
[[nodiscard]] std::optional<std::string> faces_answer(FT_Library library, const FT_Open_Args& font);

// The fields of face (its index) for the fields answer: face, family, style, version, licence, copyright, format,
// glyphs and scripts.
[[nodiscard]] std::string face_fields(FT_Face face, long index);

// Longest side, in device pixels, of a picture the helper draws.
inline constexpr int max_picture_side = 8192;

// The face's sample lines, drawn width device pixels wide at scale device pixels to the CSS pixel, as PNG.
[[nodiscard]] std::optional<std::string> draw_sample(FT_Face face, int width, int scale);

// A tile of the face's glyphs from glyph index first on: rows of square cells across width device pixels, as PNG.
[[nodiscard]] std::optional<std::string> draw_glyphs(FT_Face face, long first, int width, int scale);

// Glyph rows in one tile and a cell's side in CSS pixels: the page lays its grid out by the same numbers.
inline constexpr int tile_rows = 8;
inline constexpr int cell_side = 64;

}  // namespace brevora::font
