// brevora-font MODE FORMAT [ARGUMENT...], the font on the standard input
//   font-faces FORMAT                       each face's names and coverage, as a fields answer
//   font-sample FORMAT FACE WIDTH SCALE     the face's sample lines, as PNG
//   font-glyphs FORMAT FACE FIRST WIDTH SCALE  a tile of the face's glyphs from glyph FIRST on, as PNG
// FACE is a face's index in the file (a collection holds several), WIDTH the picture's width in CSS pixels and SCALE
// the device pixels to a CSS pixel. Command line, input, answer and failures follow the helpers' protocol
// (core/helper/protocol.hpp). FreeType reads every format it knows (TrueType, OpenType, collections, WOFF, WOFF2,
// Type 1, BDF, PCF and the rest); FORMAT is not needed to tell them apart.

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "confinement/confinement.hpp"
#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "helpers/font/font.hpp"

namespace {

namespace helper = brevora::core::helper;
using brevora::core::helper::fail;

constexpr int max_width = 4096;
constexpr int max_scale = 4;

std::optional<long> number(const char* text, long low, long high) {
    const std::string_view digits(text);
    long value = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (failed != std::errc() || end != digits.data() + digits.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

using library_ptr = std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)>;

FT_Open_Args input_font() {
    FT_Open_Args font{};
    font.flags = FT_OPEN_PATHNAME;
    font.pathname = const_cast<char*>(helper::input_path);  // FreeType only reads it
    return font;
}

int describe_faces(FT_Library library) {
    const std::optional<std::string> answer = brevora::font::faces_answer(library, input_font());
    return answer ? brevora::core::helper::answer(*answer) : fail("not a font that FreeType reads");
}

int draw(FT_Library library, helper::Mode mode, int argc, char** argv) {
    const bool glyphs = mode == helper::Mode::FontGlyphs;
    if (argc != (glyphs ? 7 : 6))
        return fail("wrong number of arguments");
    const auto face_index = number(argv[3], 0, brevora::font::max_faces - 1);
    const auto first = glyphs ? number(argv[4], 0, 1L << 20) : std::optional<long>(0);
    const auto width = number(argv[glyphs ? 5 : 4], 1, max_width);
    const auto scale = number(argv[glyphs ? 6 : 5], 1, max_scale);
    if (!face_index || !first || !width || !scale)
        return fail("an argument out of range");
    const brevora::font::face_ptr face = brevora::font::open_face(library, input_font(), *face_index);
    if (!face)
        return fail("not a font that FreeType reads, or no such face");
    const int device_width = std::min(static_cast<int>(*width * *scale), brevora::font::max_picture_side);
    const auto png = glyphs ? brevora::font::draw_glyphs(face.get(), *first, device_width, static_cast<int>(*scale))
                            : brevora::font::draw_sample(face.get(), device_width, static_cast<int>(*scale));
    if (!png)
        return fail("cannot draw the font");
    return brevora::core::helper::answer(helper::answer_line("image/png") + *png);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return fail("usage: brevora-font font-faces|font-sample|font-glyphs MIME-TYPE [ARGUMENT...] < FILE");
    const std::optional<helper::Mode> mode = helper::mode_named(argv[1]);
    if (mode != helper::Mode::FontFaces && mode != helper::Mode::FontSample && mode != helper::Mode::FontGlyphs)
        return fail("unknown mode");
    if (!brevora::decoder::confine_process())
        return fail("the font reader could not restrict itself");
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0)
        return fail("FreeType could not start");
    const library_ptr library(raw, FT_Done_FreeType);
    if (mode == helper::Mode::FontFaces)
        return argc == 3 ? describe_faces(library.get()) : fail("wrong number of arguments");
    return draw(library.get(), *mode, argc, argv);
}
