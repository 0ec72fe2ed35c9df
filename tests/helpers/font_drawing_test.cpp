// The font helper's drawing, over fonts that FreeType reads but that hold less than they claim.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/font/font.hpp"

namespace brevora::font {
namespace {

using library_ptr = std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)>;

library_ptr started_library() {
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    return library_ptr(library, FT_Done_FreeType);
}

// A BDF font whose one glyph gives the size of its box, and whose "B" also leaves its bitmap out.
constexpr std::string_view bitmapless_bdf = R"(STARTFONT 2.1
FONT -test-bitmapless-medium-r-normal--8-80-75-75-c-40-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 4 8 0 -1
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 4 0
BBX 4 8 0 -1
ENDCHAR
STARTCHAR B
ENCODING 66
SWIDTH 500 0
DWIDTH 4 0
BBX 4 8 0 -1
BITMAP
ENDCHAR
ENDFONT
)";

bool is_png(const std::optional<std::string>& picture) {
    return picture && picture->starts_with("\x89PNG\r\n\x1A\n");
}

TEST(FontDrawing, DrawsAGlyphWithoutABitmapAsNothing) {
    const library_ptr library = started_library();
    FT_Open_Args font{};
    font.flags = FT_OPEN_MEMORY;
    font.memory_base = reinterpret_cast<const FT_Byte*>(bitmapless_bdf.data());
    font.memory_size = static_cast<FT_Long>(bitmapless_bdf.size());
    const std::optional<std::string> faces = faces_answer(library.get(), font);
    ASSERT_TRUE(faces);
    EXPECT_NE(faces->find("format\tBDF\n"), std::string::npos);
    const face_ptr face = open_face(library.get(), font, 0);
    ASSERT_TRUE(face);
    EXPECT_TRUE(is_png(draw_glyphs(face.get(), 0, 256, 1)));
    EXPECT_TRUE(is_png(draw_sample(face.get(), 256, 1)));
}

}  // namespace
}  // namespace brevora::font
