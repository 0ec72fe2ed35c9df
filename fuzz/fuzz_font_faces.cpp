// The font helper's reader over any bytes: the faces answer (names, glyph count, scripts) and, for the first face,
// the sample lines and a tile of glyphs drawn narrow, as the helper draws them. FreeType reads the font from memory
// where the helper reads its input file; everything after the open is the same code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/helper/protocol.hpp"
#include "fuzz_check.hpp"
#include "helpers/font/font.hpp"

using brevora::fuzz::check;
namespace font = brevora::font;

namespace {

// Narrow pictures: two cells of glyphs across, and sample lines cut after a few letters.
constexpr int picture_width = 128;

bool is_png(const std::optional<std::string>& picture) {
    return !picture || picture->starts_with("\x89PNG\r\n\x1A\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        check(FT_Init_FreeType(&made) == 0, "FreeType starts");
        return made;
    }();
    FT_Open_Args bytes{};
    bytes.flags = FT_OPEN_MEMORY;
    bytes.memory_base = data;
    bytes.memory_size = static_cast<FT_Long>(size);

    const std::optional<std::string> answer = font::faces_answer(library, bytes);
    if (!answer)
        return 0;
    check(brevora::core::helper::fields_answer(*answer).has_value(), "the viewer reads the faces answer");
    const font::face_ptr face = font::open_face(library, bytes, 0);
    if (!face)
        return 0;
    check(is_png(font::draw_sample(face.get(), picture_width, 1)), "a sample is a PNG picture");
    check(is_png(font::draw_glyphs(face.get(), 0, picture_width, 1)), "a tile of glyphs is a PNG picture");
    return 0;
}
